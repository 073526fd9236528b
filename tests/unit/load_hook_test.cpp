// The load hook with a virtual machine that cannot provide a JNI 1.6
// environment: nothing may be resolved or registered.
#include <gtest/gtest.h>
#include <jni.h>

namespace {

int gGetEnvCalls;
jint gRequestedVersion;
jint gGetEnvResult;

jint JNICALL failingGetEnv(JavaVM*, void** env, jint version) {
    ++gGetEnvCalls;
    gRequestedVersion = version;
    *env = nullptr;
    return gGetEnvResult;
}

}  // namespace

TEST(LoadHook, ReturnsErrWithoutTouchingAnythingWhenGetEnvFails) {
    for (jint failure : {JNI_EDETACHED, JNI_EVERSION, JNI_ERR}) {
        // Every other slot stays null: a call through it would crash the test.
        JNIInvokeInterface_ functions{};
        functions.GetEnv = failingGetEnv;
        JavaVM vm{};
        vm.functions = &functions;
        gGetEnvCalls = 0;
        gGetEnvResult = failure;
        EXPECT_EQ(JNI_OnLoad(&vm, nullptr), JNI_ERR) << "GetEnv result " << failure;
        EXPECT_EQ(gGetEnvCalls, 1);
        EXPECT_EQ(gRequestedVersion, JNI_VERSION_1_6);
    }
}
