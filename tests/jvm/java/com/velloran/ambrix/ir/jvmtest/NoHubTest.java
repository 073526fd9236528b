package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.jvmtest.TuningTable.Layout;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * A process that starts without any hub node. No kind is cached while no node is found, so the
 * tests without a node run first; then /dev/kovish appears and stays the detected hub for the
 * rest of the process, even once /dev/stm401 appears too.
 */
@Tag("kind0")
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class NoHubTest extends HubFixture {

    static Stream<Arguments> callsToTheDetectedHub() {
        return Stream.of(
                Arguments.of("nativeGetVersion", (Executable) SensorHub::nativeGetVersion),
                Arguments.of("nativeGetIRConfigVersion", (Executable) SensorHub::nativeGetIRConfigVersion),
                Arguments.of("nativeSetIRDisabled", (Executable) () -> SensorHub.nativeSetIRDisabled(true)),
                Arguments.of("nativeSetAlternateConfig", (Executable) SensorHub::nativeSetAlternateConfig),
                Arguments.of("nativeSetIRTuning6", (Executable) () -> TuningTable.upload(6,
                        TuningTable.parameters(6, p -> 1))),
                Arguments.of("nativeSetIRTuning7", (Executable) () -> TuningTable.upload(7,
                        TuningTable.parameters(7, p -> 1))));
    }

    @Order(1)
    @ParameterizedTest(name = "{0}")
    @MethodSource("callsToTheDetectedHub")
    void withoutNodesEveryCallFailsWithEnoentAndLooksForBothNodesAgain(String name, Executable call) {
        String missing = SimulatedHub.errorText(SimulatedHub.ENOENT);
        for (int round = 1; round <= 2; round++) {
            int stm401Before = SimulatedHub.accessCount(Node.STM401);
            int kovishBefore = SimulatedHub.accessCount(Node.KOVISH);

            assertIOException(missing, call);

            int stm401Tests = SimulatedHub.accessCount(Node.STM401) - stm401Before;
            int kovishTests = SimulatedHub.accessCount(Node.KOVISH) - kovishBefore;
            assertTrue(stm401Tests >= 1, "call " + round + " tests /dev/stm401");
            assertEquals(stm401Tests, kovishTests, "call " + round + " tests /dev/kovish after each /dev/stm401");
        }
        // With no hub found, requests go to /dev/kovish, and once each: no retry.
        assertEquals(0, SimulatedHub.openCount(Node.STM401), "nothing opens /dev/stm401");
        assertEquals(2, SimulatedHub.openCount(Node.KOVISH), "one open of /dev/kovish per call");
        assertTrue(SimulatedHub.log().isEmpty(), HubFixture::logText);
    }

    /**
     * The first call to find a node leaves detection's ENOENT for /dev/stm401 in errno; a read
     * that then fails with -1 and no errno of its own must report EIO, not that stale reason.
     */
    @Order(2)
    @Test
    void kovishAppearingBecomesTheHubAndStaleErrnoIsNotReported() throws Exception {
        SimulatedHub.setPresent(Node.KOVISH, true);
        SimulatedHub.setResult(Node.KOVISH, Hub.IR_CONFIG_GET_KOVISH, -1);

        assertIOException(SimulatedHub.errorText(SimulatedHub.EIO), SensorHub::nativeGetIRConfigVersion);
        assertEquals(1, SimulatedHub.accessCount(Node.KOVISH), "detection found /dev/kovish");

        SimulatedHub.clearResult(Node.KOVISH, Hub.IR_CONFIG_GET_KOVISH);
        SimulatedHub.setFirmwareVersion(Node.KOVISH, 333);
        assertEquals(333, SensorHub.nativeGetVersion());
        assertTrue(SensorHub.nativeSetIRDisabled(true));

        assertEquals(List.of(Hub.IR_CONFIG_GET_KOVISH, Hub.GET_VERSION, Hub.IR_CONFIG_GET_KOVISH,
                Hub.IR_CONFIG_SET_KOVISH), requests(), HubFixture::logText);
        assertTrue(nodes().stream().allMatch(n -> n == Node.KOVISH), HubFixture::logText);
        assertEquals(1, SimulatedHub.accessCount(Node.STM401), "no detection once a hub was found");
        assertEquals(1, SimulatedHub.accessCount(Node.KOVISH), "no detection once a hub was found");
    }

    @Order(3)
    @Test
    void kovishStaysTheHubWhenStm401AppearsLater() throws Exception {
        SimulatedHub.setPresent(Node.STM401, true);
        assertIOException(SimulatedHub.errorText(SimulatedHub.ENOENT), SensorHub::nativeGetVersion);

        SimulatedHub.setPresent(Node.KOVISH, true);
        SimulatedHub.setFirmwareVersion(Node.STM401, 401);
        SimulatedHub.setFirmwareVersion(Node.KOVISH, 402);
        assertEquals(402, SensorHub.nativeGetVersion());
        assertTrue(SensorHub.nativeSetIRDisabled(true));
        assertEquals(List.of(Hub.GET_VERSION, Hub.IR_CONFIG_GET_KOVISH, Hub.IR_CONFIG_SET_KOVISH), requests(),
                HubFixture::logText);

        byte[] read = block(7, i -> 0x5A);
        SimulatedHub.setBlock(Node.KOVISH, read);
        SimulatedHub.clearLog();
        assertTrue(TuningTable.upload(7, TuningTable.parameters(7, p -> 0x0100 + p.index())));
        byte[] aligned = TuningTable.placed(read, Layout.ALIGNED, p -> 0x0100 + p.index());
        assertArrayEquals(aligned, only(Hub.IR_CONFIG_SET_KOVISH).sent, "version 7 keeps the aligned layout");

        assertTrue(SimulatedHub.log().stream().allMatch(e -> e.node == Node.KOVISH), HubFixture::logText);
        assertEquals(0, SimulatedHub.accessCount(Node.STM401));
        assertEquals(0, SimulatedHub.accessCount(Node.KOVISH));
    }
}
