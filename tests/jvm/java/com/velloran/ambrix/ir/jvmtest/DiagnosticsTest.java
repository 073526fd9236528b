package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertAll;
import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import java.io.IOException;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** LED analytics and state information read from the registers of the detected hub. */
@Tag("anyHub")
class DiagnosticsTest extends HubFixture {

    private static final int LED_ANALYTICS = 0x50;
    private static final int STATE_INFORMATION = 0x11;
    private static final int REG_READ_STM401 = 0x80044d2f;
    private static final int REG_READ_KOVISH = 0x80014d2f;

    /** One register read of the library, as the Java caller sees it. */
    private interface Read {
        Object call() throws IOException;
    }

    private static int readCode() {
        return Hub.kind() == 1 ? REG_READ_STM401 : REG_READ_KOVISH;
    }

    private static byte[] bytes(int... values) {
        byte[] out = new byte[values.length];
        for (int i = 0; i < values.length; i++) {
            out[i] = (byte) values[i];
        }
        return out;
    }

    private static Exchange onlyExchange() {
        List<Exchange> log = SimulatedHub.log();
        assertEquals(1, log.size(), () -> "expected exactly one exchange, got " + log);
        return log.get(0);
    }

    private static void assertReadFrame(Exchange exchange, int register, int length) {
        byte[] frame = new byte[length];
        frame[1] = (byte) register;
        frame[3] = (byte) length;
        assertEquals(Hub.node(), exchange.node, "node of the read");
        assertEquals(readCode(), exchange.request, () -> String.format("request code 0x%08x", exchange.request));
        assertArrayEquals(frame, exchange.sent, () -> "request frame " + exchange);
    }

    @Test
    void ledAnalyticsTakesEachFieldFromItsOwnUnsignedBigEndianPair() throws IOException {
        // Twelve distinct values whose two bytes differ, so a swapped pair of
        // fields, a swapped byte order or a sign extension shows.
        SimulatedHub.setRegister(Hub.node(), LED_ANALYTICS, bytes(
                0xff, 0xff, 0x80, 0x01, 0x01, 0x02, 0x03, 0x04,
                0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
                0x0d, 0x0e, 0x0f, 0x10, 0x11, 0x12, 0x00, 0x13));

        SensorHub.LedAnalytics analytics = SensorHub.nativeGetLedAnalytics();

        assertAll(
                () -> assertEquals(65535, analytics.mAmbientMinRead, "mAmbientMinRead"),
                () -> assertEquals(0x8001, analytics.mAmbientMaxRead, "mAmbientMaxRead"),
                () -> assertEquals(0x0102, analytics.mTopRightHPMinRead, "mTopRightHPMinRead"),
                () -> assertEquals(0x0304, analytics.mTopRightHPMaxRead, "mTopRightHPMaxRead"),
                () -> assertEquals(0x0506, analytics.mTopRightLPMinRead, "mTopRightLPMinRead"),
                () -> assertEquals(0x0708, analytics.mTopRightLPMaxRead, "mTopRightLPMaxRead"),
                () -> assertEquals(0x090a, analytics.mBottomLeftMinRead, "mBottomLeftMinRead"),
                () -> assertEquals(0x0b0c, analytics.mBottomLeftMaxRead, "mBottomLeftMaxRead"),
                () -> assertEquals(0x0d0e, analytics.mBottomBothMinRead, "mBottomBothMinRead"),
                () -> assertEquals(0x0f10, analytics.mBottomBothMaxRead, "mBottomBothMaxRead"),
                () -> assertEquals(0x1112, analytics.mBottomRightMinRead, "mBottomRightMinRead"),
                () -> assertEquals(0x0013, analytics.mBottomRightMaxRead, "mBottomRightMaxRead"));
        assertReadFrame(onlyExchange(), LED_ANALYTICS, 24);
    }

    @Test
    void stateInformationIsAnUnsignedByteThenFiveBigEndianBitPatterns() throws IOException {
        SimulatedHub.setRegister(Hub.node(), STATE_INFORMATION, bytes(
                0x80,
                0xff, 0xff, 0xff, 0xff,
                0x00, 0x00, 0x01, 0x00,
                0x12, 0x34, 0x56, 0x78,
                0x80, 0x00, 0x00, 0x00,
                0x01, 0x02, 0x03, 0x04));

        SensorHub.StateInformation state = SensorHub.nativeGetStateInformation();

        assertAll(
                () -> assertEquals(128, state.mState, "mState"),
                () -> assertEquals(-1, state.mOffTime, "mOffTime"),
                () -> assertEquals(256, state.mIdleTime, "mIdleTime"),
                () -> assertEquals(0x12345678, state.mOnTime, "mOnTime"),
                () -> assertEquals(Integer.MIN_VALUE, state.mCustomTime, "mCustomTime"),
                () -> assertEquals(0x01020304, state.mCustomOnTime, "mCustomOnTime"));
        assertReadFrame(onlyExchange(), STATE_INFORMATION, 21);
    }

    /** A fault of the detected hub's node, with the error number it must surface as. */
    static Stream<Arguments> failingReads() {
        Read led = SensorHub::nativeGetLedAnalytics;
        Read state = SensorHub::nativeGetStateInformation;
        Consumer<Integer> failRequest = errno -> SimulatedHub.failRequest(Hub.node(), readCode(), errno);
        Consumer<Integer> failOpen = errno -> SimulatedHub.failOpen(Hub.node(), errno);
        Consumer<Integer> oddResult = errno -> SimulatedHub.setResult(Hub.node(), readCode(), 1);
        return Stream.of(
                Arguments.of("LED analytics, request fails with EBUSY", led, failRequest, SimulatedHub.EBUSY),
                Arguments.of("state information, request fails with EINVAL", state, failRequest,
                        SimulatedHub.EINVAL),
                Arguments.of("LED analytics, open fails with EACCES", led, failOpen, SimulatedHub.EACCES),
                Arguments.of("state information, open fails with EACCES", state, failOpen, SimulatedHub.EACCES),
                Arguments.of("LED analytics, request returns 1", led, oddResult, SimulatedHub.EIO),
                Arguments.of("state information, request returns 1", state, oddResult, SimulatedHub.EIO));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("failingReads")
    void aFailedReadThrowsIOExceptionWithTheSystemsText(String name, Read read, Consumer<Integer> fault,
            int errno) {
        fault.accept(errno);

        IOException thrown = assertThrows(IOException.class, read::call);

        assertEquals(SimulatedHub.errorText(errno), thrown.getMessage());
        assertEquals(IOException.class, thrown.getClass());
    }

    @Test
    void theDetectedHubStaysTheTargetWhenItsNodeDisappears() throws IOException {
        // The first read fixes the detection, if nothing did so before.
        SensorHub.nativeGetStateInformation();
        SimulatedHub.setPresent(Hub.node(), false);
        SimulatedHub.clearLog();

        for (Read read : new Read[] {SensorHub::nativeGetLedAnalytics, SensorHub::nativeGetStateInformation}) {
            IOException thrown = assertThrows(IOException.class, read::call);
            assertEquals(SimulatedHub.errorText(SimulatedHub.ENOENT), thrown.getMessage());
        }
        // The open failed on the missing node; no other node was asked instead.
        assertEquals(List.of(), SimulatedHub.log());
    }
}
