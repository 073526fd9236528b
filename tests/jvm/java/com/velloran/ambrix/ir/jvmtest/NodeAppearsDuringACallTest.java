package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import java.io.IOException;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * No hub node at the start of a call, and /dev/stm401 appearing right after the call's first
 * existence test, as a driver that comes up at boot would. The call saw no node, so everything it
 * does is for kind 0: requests to /dev/kovish with kovish's codes. /dev/kovish is absent, so the
 * call fails there with the missing-file text, and nothing reaches /dev/stm401. A call that looked
 * at the kind a second time would find /dev/stm401 and mix the two kinds: the version 7 upload
 * would write the aligned layout into the stm401 block, a header native would send kovish's code
 * to /dev/stm401.
 *
 * <p>This runs in a JVM of its own: a call that does see /dev/stm401 caches kind 1 for the life of
 * the process, which would spoil the other tests that run without a node.
 */
@Tag("nodeAppears")
class NodeAppearsDuringACallTest extends HubFixture {

    static Stream<Arguments> callsToTheDetectedHub() {
        return Stream.of(
                Arguments.of("nativeSetIRTuning7", (Executable) () -> TuningTable.upload(7,
                        TuningTable.parameters(7, p -> 0x0100 + p.index()))),
                Arguments.of("nativeSetIRTuning6", (Executable) () -> TuningTable.upload(6,
                        TuningTable.parameters(6, p -> 0x0100 + p.index()))),
                Arguments.of("nativeGetIRConfigVersion", (Executable) SensorHub::nativeGetIRConfigVersion),
                Arguments.of("nativeSetIRDisabled", (Executable) () -> SensorHub.nativeSetIRDisabled(true)),
                Arguments.of("nativeSetAlternateConfig", (Executable) SensorHub::nativeSetAlternateConfig),
                Arguments.of("nativeGetLedAnalytics", (Executable) SensorHub::nativeGetLedAnalytics),
                Arguments.of("nativeGetStateInformation", (Executable) SensorHub::nativeGetStateInformation),
                Arguments.of("nativeGetVersion", (Executable) SensorHub::nativeGetVersion));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("callsToTheDetectedHub")
    void aCallStaysWithTheKindItSawFirst(String name, Executable call) {
        byte[] stm401Block = patternBlock(name.equals("nativeSetIRTuning6") ? 6 : 7);
        SimulatedHub.setBlock(Node.STM401, stm401Block);
        SimulatedHub.appearAfterExistenceTests(Node.STM401, 1);

        IOException thrown = assertThrows(IOException.class, call,
                () -> name + " did not fail for kind 0; what reached the hub:\n" + logText());
        assertEquals(SimulatedHub.errorText(SimulatedHub.ENOENT), thrown.getMessage(),
                () -> "the failure of kind 0's absent /dev/kovish; what reached the hub:\n" + logText());

        assertTrue(SimulatedHub.log().isEmpty(),
                () -> "no request reaches a node, none with another kind's code:\n" + logText());
        assertEquals(0, SimulatedHub.openCount(Node.STM401), "nothing opens /dev/stm401");
        assertEquals(1, SimulatedHub.openCount(Node.KOVISH), "one open of /dev/kovish, the node of kind 0");
        assertArrayEquals(stm401Block, SimulatedHub.block(Node.STM401), "nothing written to /dev/stm401");
        assertEquals(1, SimulatedHub.accessCount(Node.STM401), "the call takes the kind once");
        assertEquals(1, SimulatedHub.accessCount(Node.KOVISH), "the call takes the kind once");
    }

    /** Every call saw kind 0, which is never cached: the next call still looks for both nodes. */
    @AfterEach
    void noKindWasCached() {
        SimulatedHub.reset();
        assertThrows(IOException.class, SensorHub::nativeGetVersion);
        assertEquals(1, SimulatedHub.accessCount(Node.STM401), "a cached kind would skip detection");
    }
}
