// The installed simulated hub, linked ahead of the C library, decides which
// of the driver nodes exist.
#include <stdio.h>
#include <unistd.h>

#include "simulated_hub.h"

int main() {
    ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 1);
    bool present = access("/dev/kovish", F_OK) == 0;
    ambrix_sim_set_present(AMBRIX_SIM_KOVISH, 0);
    bool absent = access("/dev/kovish", F_OK) != 0;
    printf("/dev/kovish present %d, then absent %d\n", present, absent);
    return present && absent ? 0 : 1;
}
