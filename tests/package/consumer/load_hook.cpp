// Runs the installed library's load hook with a VM that has no JNI 1.6
// environment to give: the hook must refuse, and touch nothing else.
#include <jni.h>
#include <stdio.h>

namespace {

jint JNICALL noEnvironment(JavaVM*, void** env, jint) {
    *env = nullptr;
    return JNI_EVERSION;
}

}  // namespace

int main() {
    JNIInvokeInterface_ functions{};
    functions.GetEnv = noEnvironment;
    JavaVM vm{};
    vm.functions = &functions;
    jint result = JNI_OnLoad(&vm, nullptr);
    printf("JNI_OnLoad returned %d\n", static_cast<int>(result));
    return result == JNI_ERR ? 0 : 1;
}
