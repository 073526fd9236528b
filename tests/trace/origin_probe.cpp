// A trace's header says where it was recorded: this program stands in for
// Android's property lookup (found at run time, as on a device), records
// one existence test and prints what the header must say of it, the
// process's id and the boot's id last.
//
//   origin_probe TRACE
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "simulated_hub.h"

namespace {
constexpr char kFingerprint[] = "vendor/board:14/AP1A.240405.002/11480754:user/release-keys";
}

// Exported (the program's symbols are), so the recorder's dlsym finds it.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the Android C library's name, which the recorder looks up
extern "C" __attribute__((visibility("default"))) int __system_property_get(const char* name, char* value);
extern "C" int __system_property_get(const char* name, char* value) {
    if (strcmp(name, "ro.build.fingerprint") != 0) {
        value[0] = '\0';
        return 0;
    }
    memcpy(value, kFingerprint, sizeof kFingerprint);
    return static_cast<int>(sizeof kFingerprint - 1);
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    if (ambrix_sim_record_start(argv[1]) != 0) return 1;
    int ignored = access("/dev/kovish", F_OK);
    (void)ignored;
    ambrix_sim_record_stop();
    // Asked another way than the header's: the kernel's own name of this
    // (main) thread, which is the process's.
    utsname about{};
    uname(&about);
    char name[17] = {};
    prctl(PR_GET_NAME, name);
    char bootId[40] = {};
    FILE* boot = fopen("/proc/sys/kernel/random/boot_id", "r");
    if (boot != nullptr) {
        if (fscanf(boot, "%36s", bootId) != 1) bootId[0] = '\0';
        fclose(boot);
    }
    printf("\"kernel\":\"%s\",\"process\":\"%s\",\"build_fingerprint\":\"%s\",\"pid\":%d%s%s%s}\n", about.release,
           name, kFingerprint, static_cast<int>(getpid()), bootId[0] != '\0' ? ",\"boot_id\":\"" : "", bootId,
           bootId[0] != '\0' ? "\"" : "");
    return 0;
}
