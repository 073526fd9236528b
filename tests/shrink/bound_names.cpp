// Prints every Java name the library binds to, as the library itself looks
// them up: its load hook, then each native it registered, run in a recording
// JNI environment. The simulated hub, linked ahead of the C library, answers
// the natives' exchanges, so that they reach the lookups they make per call
// (result classes and constructors, exception classes). Each native runs on
// a block of version 6 and on one of version 7, so that each tuning upload
// takes both its writing path and its refusing one.
//
// One line per name, sorted:
//   class <class>
//   field <class> <name> <descriptor>
//   method <class> <name> <descriptor>
//   native <class> <name> <descriptor>
//
// The environment provides the JNI functions the library calls and leaves
// the others null: when the library starts to call another one, this program
// crashes there until that function is added below.
#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "simulated_hub.h"

namespace {

// What a jclass, jobject or member ID points to here.
struct ClassHandle {
    std::string name;
};
struct MemberHandle {
    std::string kind;
    std::string className;
    std::string name;
    std::string descriptor;
};
struct Native {
    std::string className;
    std::string name;
    std::string descriptor;
    void* function;
    jclass receiver;
};

std::deque<ClassHandle> gClasses;
std::deque<MemberHandle> gMembers;
std::vector<Native> gNatives;
std::set<std::string> gNames;
bool gExceptionPending;
ClassHandle gObject{"(object)"};
jshort gArrayElements[64];

const std::string& classOf(jclass cls) {
    return reinterpret_cast<ClassHandle*>(cls)->name;
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
    gNames.insert(std::string("class ") + name);
    gClasses.push_back({name});
    return reinterpret_cast<jclass>(&gClasses.back());
}

MemberHandle* member(const char* kind, jclass cls, const char* name, const char* descriptor) {
    gMembers.push_back({kind, classOf(cls), name, descriptor});
    const MemberHandle& m = gMembers.back();
    gNames.insert(m.kind + " " + m.className + " " + m.name + " " + m.descriptor);
    return &gMembers.back();
}

jfieldID JNICALL getFieldID(JNIEnv*, jclass cls, const char* name, const char* descriptor) {
    return reinterpret_cast<jfieldID>(member("field", cls, name, descriptor));
}

jmethodID JNICALL getMethodID(JNIEnv*, jclass cls, const char* name, const char* descriptor) {
    return reinterpret_cast<jmethodID>(member("method", cls, name, descriptor));
}

jint JNICALL registerNatives(JNIEnv*, jclass cls, const JNINativeMethod* methods, jint count) {
    for (jint i = 0; i < count; ++i) {
        gNames.insert("native " + classOf(cls) + " " + methods[i].name + " " +
                      methods[i].signature);
        gNatives.push_back(
            {classOf(cls), methods[i].name, methods[i].signature, methods[i].fnPtr, cls});
    }
    return 0;
}

void JNICALL deleteLocalRef(JNIEnv*, jobject) {}

void JNICALL exceptionClear(JNIEnv*) { gExceptionPending = false; }

jboolean JNICALL exceptionCheck(JNIEnv*) { return gExceptionPending ? JNI_TRUE : JNI_FALSE; }

// ThrowNew creates the exception through its constructor that takes the message.
jint JNICALL throwNew(JNIEnv*, jclass cls, const char*) {
    gNames.insert("method " + classOf(cls) + " <init> (Ljava/lang/String;)V");
    gExceptionPending = true;
    return 0;
}

void JNICALL fatalError(JNIEnv*, const char* message) {
    fprintf(stderr, "bound_names: the library called FatalError: %s\n", message);
    exit(1);
}

jboolean JNICALL isAssignableFrom(JNIEnv*, jclass, jclass) { return JNI_TRUE; }

jobject JNICALL newObjectV(JNIEnv*, jclass, jmethodID, va_list) {
    return reinterpret_cast<jobject>(&gObject);
}

jobject JNICALL getObjectField(JNIEnv*, jobject, jfieldID) {
    return reinterpret_cast<jobject>(&gObject);
}

jint JNICALL getIntField(JNIEnv*, jobject, jfieldID) { return 0; }

void JNICALL setIntField(JNIEnv*, jobject, jfieldID, jint) {}

jsize JNICALL getArrayLength(JNIEnv*, jarray) { return 0; }

jshort* JNICALL getShortArrayElements(JNIEnv*, jshortArray, jboolean* isCopy) {
    if (isCopy != nullptr) {
        *isCopy = JNI_FALSE;
    }
    return gArrayElements;
}

void JNICALL releaseShortArrayElements(JNIEnv*, jshortArray, jshort*, jint) {}

JNINativeInterface_ makeFunctions() {
    JNINativeInterface_ f{};
    f.FindClass = findClass;
    f.GetFieldID = getFieldID;
    f.GetMethodID = getMethodID;
    f.RegisterNatives = registerNatives;
    f.DeleteLocalRef = deleteLocalRef;
    f.ExceptionClear = exceptionClear;
    f.ExceptionCheck = exceptionCheck;
    f.ThrowNew = throwNew;
    f.FatalError = fatalError;
    f.IsAssignableFrom = isAssignableFrom;
    f.NewObjectV = newObjectV;
    f.GetObjectField = getObjectField;
    f.GetIntField = getIntField;
    f.SetIntField = setIntField;
    f.GetArrayLength = getArrayLength;
    f.GetShortArrayElements = getShortArrayElements;
    f.ReleaseShortArrayElements = releaseShortArrayElements;
    return f;
}

const JNINativeInterface_ gFunctions = makeFunctions();
JNIEnv gEnv{&gFunctions};

jint JNICALL getEnv(JavaVM*, void** env, jint version) {
    if (version != JNI_VERSION_1_6) {
        return JNI_EVERSION;
    }
    *env = &gEnv;
    return JNI_OK;
}

// Calls a native with harmless arguments: a fresh object for an object, an
// empty array, false. False when its descriptor has a shape not known here.
bool call(const Native& native) {
    JNIEnv* env = &gEnv;
    jobject object = reinterpret_cast<jobject>(&gObject);
    const std::string& d = native.descriptor;
    const std::string parameters = d.substr(0, d.find(')') + 1);
    const char result = d[parameters.size()];
    gExceptionPending = false;
    if (parameters == "()" && result == 'I') {
        reinterpret_cast<jint (*)(JNIEnv*, jclass)>(native.function)(env, native.receiver);
    } else if (parameters == "()" && result == 'Z') {
        reinterpret_cast<jboolean (*)(JNIEnv*, jclass)>(native.function)(env, native.receiver);
    } else if (parameters == "()" && result == 'L') {
        reinterpret_cast<jobject (*)(JNIEnv*, jclass)>(native.function)(env, native.receiver);
    } else if (parameters == "(Z)" && result == 'Z') {
        reinterpret_cast<jboolean (*)(JNIEnv*, jclass, jboolean)>(native.function)(
            env, native.receiver, JNI_FALSE);
    } else if (parameters == "([S)" && result == 'Z') {
        reinterpret_cast<jboolean (*)(JNIEnv*, jclass, jshortArray)>(native.function)(
            env, native.receiver, reinterpret_cast<jshortArray>(object));
    } else if (parameters[1] == 'L' && parameters.find(';') + 2 == parameters.size() &&
               result == 'Z') {
        reinterpret_cast<jboolean (*)(JNIEnv*, jclass, jobject)>(native.function)(
            env, native.receiver, object);
    } else {
        fprintf(stderr, "bound_names: no call for %s.%s%s; add its shape here\n",
                native.className.c_str(), native.name.c_str(), d.c_str());
        return false;
    }
    return true;
}

// The hub behind /dev/kovish and /dev/stml0xx, its block at `version`, its
// two diagnostics registers readable.
void prepareHub(uint8_t version) {
    ambrix_sim_reset();
    ambrix_sim_set_present(AMBRIX_SIM_STM401, 0);
    ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
    ambrix_sim_set_present(AMBRIX_SIM_STML0XX, 1);
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE];
    ambrix_sim_get_block(AMBRIX_SIM_KOVISH, block);
    block[1] = version;
    ambrix_sim_set_block(AMBRIX_SIM_KOVISH, block);
    const uint8_t zeros[24] = {};
    ambrix_sim_set_register(AMBRIX_SIM_KOVISH, 0x50, zeros, 24);
    ambrix_sim_set_register(AMBRIX_SIM_KOVISH, 0x11, zeros, 21);
}

}  // namespace

int main() {
    JNIInvokeInterface_ invoke{};
    invoke.GetEnv = getEnv;
    JavaVM vm{&invoke};
    if (JNI_OnLoad(&vm, nullptr) != JNI_VERSION_1_6) {
        fprintf(stderr, "bound_names: the load hook did not accept the environment\n");
        return 1;
    }
    if (gNatives.empty()) {
        fprintf(stderr, "bound_names: the load hook registered no native\n");
        return 1;
    }
    const std::vector<Native> natives = gNatives;
    for (uint8_t version : {uint8_t{6}, uint8_t{7}}) {
        prepareHub(version);
        for (const Native& native : natives) {
            if (!call(native)) {
                return 1;
            }
        }
    }
    for (const std::string& name : gNames) {
        printf("%s\n", name.c_str());
    }
    return 0;
}
