package com.velloran.ambrix.ir.jvmtest;

import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;

/**
 * What the simulated hub of this JVM was started with, and the request codes the drivers take.
 *
 * <p>The kind is derived from the nodes the simulated hub starts with (its {@code AMBRIX_SIM_NODES}
 * list, the same one {@link SimulatedHub#reset()} goes back to), never from the library's own answer.
 */
final class Hub {

    static final int GET_VERSION = 0x80014d16;
    static final int IR_CONFIG_GET_STM401 = 0xc0044d31;
    static final int IR_CONFIG_SET_STM401 = 0x40044d32;
    static final int IR_CONFIG_GET_KOVISH = 0xc0014d31;
    static final int IR_CONFIG_SET_KOVISH = 0x40014d32;

    private static final String DEFAULT_NODES = "kovish,stml0xx";

    private Hub() {
    }

    /** 1 when the hub starts with /dev/stm401, 2 when only with /dev/kovish, else 0. */
    static int kind() {
        if (startsWith("stm401")) {
            return 1;
        }
        return startsWith("kovish") ? 2 : 0;
    }

    /** The node requests to the detected hub must reach. */
    static Node node() {
        return kind() == 1 ? Node.STM401 : Node.KOVISH;
    }

    /** The present node that must not be addressed: /dev/kovish beside /dev/stm401, else none. */
    static Node bystander() {
        return kind() == 1 ? Node.KOVISH : null;
    }

    static int irConfigGet() {
        return kind() == 1 ? IR_CONFIG_GET_STM401 : IR_CONFIG_GET_KOVISH;
    }

    static int irConfigSet() {
        return kind() == 1 ? IR_CONFIG_SET_STM401 : IR_CONFIG_SET_KOVISH;
    }

    private static boolean startsWith(String name) {
        String list = System.getenv("AMBRIX_SIM_NODES");
        if (list == null) {
            list = DEFAULT_NODES;
        }
        for (String entry : list.split(",")) {
            if (entry.trim().equals(name)) {
                return true;
            }
        }
        return false;
    }
}
