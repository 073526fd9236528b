// A library whose load hook does nothing: what loading any JNI library costs,
// against which the real load hook is measured.
#include <jni.h>

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) { return JNI_VERSION_1_6; }
