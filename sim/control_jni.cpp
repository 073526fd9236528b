// The natives of com.velloran.ambrix.ir.sim.SimulatedHub, found by the JVM
// through their names. The Java class checks arguments and maps its Node
// enum to the node numbers; these functions only move values across.
#include <errno.h>
#include <jni.h>
#include <stdlib.h>
#include <string.h>

#include "core/hub/hub_nodes.h"
#include "register_store.h"
#include "simulated_hub.h"

// The JVM finds these by their names: no header declares them.
#pragma GCC diagnostic ignored "-Wmissing-declarations"

#define AMBRIX_NATIVE(type, name) \
    extern "C" JNIEXPORT type JNICALL Java_com_velloran_ambrix_ir_sim_SimulatedHub_##name

namespace {

struct ErrnoName {
    const char* name;
    int value;
};

const ErrnoName kErrnoNames[] = {
    {"EPERM", EPERM},   {"ENOENT", ENOENT}, {"EINTR", EINTR},   {"EIO", EIO},
    {"ENXIO", ENXIO},   {"EAGAIN", EAGAIN}, {"ENOMEM", ENOMEM}, {"EACCES", EACCES},
    {"EFAULT", EFAULT}, {"EBUSY", EBUSY},   {"ENODEV", ENODEV}, {"EINVAL", EINVAL},
    {"EMFILE", EMFILE}, {"ENOTTY", ENOTTY}, {"ETIMEDOUT", ETIMEDOUT},
};

// Little-endian 32-bit word, as SimulatedHub.log() reads it back.
uint8_t* putWord(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    return p + 4;
}

enum { kEntryHeader = 5 * 4 };

jbyteArray copyOut(JNIEnv* env, const uint8_t* bytes, int length) {
    jbyteArray array = env->NewByteArray(length);
    if (array == nullptr) return nullptr;
    env->SetByteArrayRegion(array, 0, length, reinterpret_cast<const jbyte*>(bytes));
    if (env->ExceptionCheck()) {
        env->DeleteLocalRef(array);
        return nullptr;
    }
    return array;
}

// Only for malloc's failure: the JVM's own allocations raise their error themselves.
void throwOutOfMemory(JNIEnv* env) {
    jclass type = env->FindClass("java/lang/OutOfMemoryError");
    if (type == nullptr) return;
    env->ThrowNew(type, "simulated hub log");
    env->DeleteLocalRef(type);
}

// Copies exactly `length` bytes of `array` into `out`; false with an
// exception pending when the array is shorter.
bool copyIn(JNIEnv* env, jbyteArray array, uint8_t* out, int length) {
    env->GetByteArrayRegion(array, 0, length, reinterpret_cast<jbyte*>(out));
    return !env->ExceptionCheck();
}

}  // namespace

// The path as the library's core names it, so that Java states none.
AMBRIX_NATIVE(jstring, nativeNodePath)(JNIEnv* env, jclass, jint node) {
    return env->NewStringUTF(nodePath(ambrix_sim::hubNode(node)));
}

AMBRIX_NATIVE(void, reset)(JNIEnv*, jclass) {
    ambrix_sim_reset();
}

AMBRIX_NATIVE(void, nativeSetPresent)(JNIEnv*, jclass, jint node, jboolean present) {
    ambrix_sim_set_present(node, present == JNI_TRUE);
}

AMBRIX_NATIVE(void, nativeAppearAfterExistenceTests)(JNIEnv*, jclass, jint node, jint tests) {
    ambrix_sim_appear_after_existence_tests(node, tests);
}

AMBRIX_NATIVE(void, nativeSetFirmwareVersion)(JNIEnv*, jclass, jint node, jint version) {
    ambrix_sim_set_firmware_version(node, version);
}

AMBRIX_NATIVE(jbyteArray, nativeBlock)(JNIEnv* env, jclass, jint node) {
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE];
    ambrix_sim_get_block(node, block);
    return copyOut(env, block, AMBRIX_SIM_BLOCK_SIZE);
}

AMBRIX_NATIVE(void, nativeSetBlock)(JNIEnv* env, jclass, jint node, jbyteArray bytes) {
    uint8_t block[AMBRIX_SIM_BLOCK_SIZE];
    if (copyIn(env, bytes, block, AMBRIX_SIM_BLOCK_SIZE)) ambrix_sim_set_block(node, block);
}

// False when the node has no such register or the content does not fit it.
AMBRIX_NATIVE(jboolean, nativeSetRegister)(JNIEnv* env, jclass, jint node, jint reg, jbyteArray bytes) {
    uint8_t content[AMBRIX_SIM_MAX_BUFFER];
    jsize length = env->GetArrayLength(bytes);
    if (length > AMBRIX_SIM_MAX_BUFFER) return JNI_FALSE;
    if (!copyIn(env, bytes, content, length)) return JNI_FALSE;
    return ambrix_sim_set_register(node, reg, content, length) == 0 ? JNI_TRUE : JNI_FALSE;
}

AMBRIX_NATIVE(jbyteArray, nativeRegister)(JNIEnv* env, jclass, jint node, jint reg) {
    uint8_t content[AMBRIX_SIM_MAX_BUFFER];
    int length = ambrix_sim_get_register(node, reg, content, AMBRIX_SIM_MAX_BUFFER);
    return copyOut(env, content, length);
}

AMBRIX_NATIVE(void, nativeFailOpen)(JNIEnv*, jclass, jint node, jint error) {
    ambrix_sim_fail_open(node, error);
}

AMBRIX_NATIVE(void, nativeFailRequest)(JNIEnv*, jclass, jint node, jint request, jint error) {
    ambrix_sim_fail_request(node, static_cast<uint32_t>(request), error);
}

AMBRIX_NATIVE(void, nativeSetResult)(JNIEnv*, jclass, jint node, jint request, jint result) {
    ambrix_sim_set_result(node, static_cast<uint32_t>(request), result);
}

AMBRIX_NATIVE(void, nativeClearResult)(JNIEnv*, jclass, jint node, jint request) {
    ambrix_sim_clear_result(node, static_cast<uint32_t>(request));
}

AMBRIX_NATIVE(void, nativeSetBootloader)(JNIEnv*, jclass, jint node, jboolean on) {
    ambrix_sim_set_bootloader(node, on == JNI_TRUE);
}

AMBRIX_NATIVE(void, nativeSetDelay)(JNIEnv*, jclass, jint node, jint request, jint millis) {
    ambrix_sim_set_delay(node, static_cast<uint32_t>(request), millis);
}

AMBRIX_NATIVE(void, nativeRewriteOnConfigSet)(JNIEnv*, jclass, jint node, jint offset, jint value) {
    ambrix_sim_rewrite_on_config_set(node, offset, value);
}

AMBRIX_NATIVE(jint, openDescriptors)(JNIEnv*, jclass) {
    return ambrix_sim_open_descriptors();
}

AMBRIX_NATIVE(jint, nativeAccessCount)(JNIEnv*, jclass, jint node) {
    return ambrix_sim_access_count(node);
}

AMBRIX_NATIVE(jint, nativeOpenCount)(JNIEnv*, jclass, jint node) {
    return ambrix_sim_open_count(node);
}

AMBRIX_NATIVE(void, clearLog)(JNIEnv*, jclass) {
    ambrix_sim_clear_log();
}

// The whole log in one array: per exchange node, request, length, result
// and error as little-endian words, then `length` bytes sent and `length`
// bytes of reply. One array keeps the native side free of object building.
AMBRIX_NATIVE(jbyteArray, nativeLog)(JNIEnv* env, jclass) {
    auto* entries = static_cast<ambrix_sim_exchange*>(malloc(sizeof(ambrix_sim_exchange) * AMBRIX_SIM_MAX_LOG));
    if (entries == nullptr) {
        throwOutOfMemory(env);
        return nullptr;
    }
    int count = ambrix_sim_log_copy(entries, AMBRIX_SIM_MAX_LOG);
    size_t size = 0;
    for (int i = 0; i < count; ++i) size += kEntryHeader + 2 * static_cast<size_t>(entries[i].length);
    auto* bytes = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
    jbyteArray array = nullptr;
    if (bytes != nullptr) {
        uint8_t* p = bytes;
        for (int i = 0; i < count; ++i) {
            const ambrix_sim_exchange& e = entries[i];
            p = putWord(p, static_cast<uint32_t>(e.node));
            p = putWord(p, e.request);
            p = putWord(p, static_cast<uint32_t>(e.length));
            p = putWord(p, static_cast<uint32_t>(e.result));
            p = putWord(p, static_cast<uint32_t>(e.error));
            memcpy(p, e.sent, static_cast<size_t>(e.length));
            p += e.length;
            memcpy(p, e.reply, static_cast<size_t>(e.length));
            p += e.length;
        }
        array = copyOut(env, bytes, static_cast<int>(size));
    } else {
        throwOutOfMemory(env);
    }
    free(bytes);
    free(entries);
    return array;
}

AMBRIX_NATIVE(jint, nativeRecordStart)(JNIEnv* env, jclass, jstring path) {
    const char* chars = env->GetStringUTFChars(path, nullptr);
    if (chars == nullptr) return ENOMEM;
    int error = ambrix_sim_record_start(chars);
    env->ReleaseStringUTFChars(path, chars);
    return error;
}

AMBRIX_NATIVE(void, stopRecording)(JNIEnv*, jclass) {
    ambrix_sim_record_stop();
}

AMBRIX_NATIVE(jstring, errorText)(JNIEnv* env, jclass, jint error) {
    return env->NewStringUTF(strerror(error));
}

// 0 for a name this table does not know.
AMBRIX_NATIVE(jint, nativeErrnoValue)(JNIEnv* env, jclass, jstring name) {
    const char* chars = env->GetStringUTFChars(name, nullptr);
    if (chars == nullptr) return 0;
    jint value = 0;
    for (const ErrnoName& e : kErrnoNames) {
        if (strcmp(chars, e.name) == 0) value = e.value;
    }
    env->ReleaseStringUTFChars(name, chars);
    return value;
}
