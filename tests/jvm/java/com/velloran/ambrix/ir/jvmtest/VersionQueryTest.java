package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import java.util.List;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Firmware version queries of the detected hub and of the hub behind /dev/stml0xx. */
@Tag("anyHub")
class VersionQueryTest extends HubFixture {

    private static final String BOOTLOADER =
            "Can not query firmware version while the SensorHub is in bootloader mode";

    private static final byte[] ZERO_WORD = new byte[4];

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 21, 0x7fffffff})
    void versionComesFromTheDetectedHubWithAZeroedWord(int version) throws Exception {
        SimulatedHub.setFirmwareVersion(Hub.node(), version);
        SimulatedHub.setFirmwareVersion(Node.STM401 == Hub.node() ? Node.KOVISH : Node.STM401, 999);

        assertEquals(version, SensorHub.nativeGetVersion());

        List<Exchange> log = SimulatedHub.log();
        assertEquals(1, log.size(), HubFixture::logText);
        assertEquals(Hub.node(), log.get(0).node);
        assertEquals(Hub.GET_VERSION, log.get(0).request);
        assertArrayEquals(ZERO_WORD, log.get(0).sent);
    }

    @Test
    void bootloaderModeHasItsOwnMessage() {
        SimulatedHub.setBootloader(Hub.node(), true);
        assertIOException(BOOTLOADER, SensorHub::nativeGetVersion);
        assertEquals(List.of(Hub.GET_VERSION), requests());
    }

    /** EFAULT is the bootloader's errno whichever step reported it; EINTR is not retried. */
    @ParameterizedTest
    @ValueSource(strings = {"EIO", "EBUSY", "EINVAL", "EACCES", "EINTR", "EFAULT"})
    void failedRequestReportsItsErrnoOnce(String name) {
        int errno = SimulatedHub.errnoValue(name);
        SimulatedHub.failRequest(Hub.node(), Hub.GET_VERSION, errno);

        assertIOException(errno == SimulatedHub.EFAULT ? BOOTLOADER : SimulatedHub.errorText(errno),
                SensorHub::nativeGetVersion);
        assertEquals(List.of(Hub.GET_VERSION), requests(), HubFixture::logText);
    }

    @ParameterizedTest
    @ValueSource(strings = {"ENOENT", "EACCES", "EBUSY", "EFAULT"})
    void failedOpenReportsItsErrno(String name) {
        int errno = SimulatedHub.errnoValue(name);
        SimulatedHub.failOpen(Hub.node(), errno);

        assertIOException(errno == SimulatedHub.EFAULT ? BOOTLOADER : SimulatedHub.errorText(errno),
                SensorHub::nativeGetVersion);
        assertTrue(SimulatedHub.log().isEmpty(), HubFixture::logText);
    }

    /** A negative result that leaves errno alone carries no reason: it is reported as EIO. */
    @ParameterizedTest
    @ValueSource(ints = {-1, -2, -5, Integer.MIN_VALUE})
    void negativeResultWithoutErrnoIsReportedAsEio(int result) {
        SimulatedHub.setResult(Hub.node(), Hub.GET_VERSION, result);
        assertIOException(SimulatedHub.errorText(SimulatedHub.EIO), SensorHub::nativeGetVersion);
    }

    @Test
    void anyNonNegativeResultIsTheVersion() throws Exception {
        SimulatedHub.setResult(Hub.node(), Hub.GET_VERSION, 3);
        assertEquals(3, SensorHub.nativeGetVersion());
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 17, 0x7fffffff})
    void shVersionComesFromStml0xxWithAZeroedWord(int version) {
        SimulatedHub.setFirmwareVersion(Node.STML0XX, version);
        SimulatedHub.setFirmwareVersion(Hub.node(), 999);

        assertEquals(version, SensorHub.nativeGetSHVersion());

        List<Exchange> log = SimulatedHub.log();
        assertEquals(1, log.size(), HubFixture::logText);
        assertEquals(Node.STML0XX, log.get(0).node);
        assertEquals(Hub.GET_VERSION, log.get(0).request);
        assertArrayEquals(ZERO_WORD, log.get(0).sent);
    }

    @Test
    void shVersionIsZeroWithoutExceptionWhenStml0xxIsAbsentOrCannotOpen() {
        SimulatedHub.setPresent(Node.STML0XX, false);
        assertEquals(0, SensorHub.nativeGetSHVersion());

        SimulatedHub.setPresent(Node.STML0XX, true);
        SimulatedHub.failOpen(Node.STML0XX, SimulatedHub.EACCES);
        assertEquals(0, SensorHub.nativeGetSHVersion());

        assertTrue(SimulatedHub.log().isEmpty(), HubFixture::logText);
    }

    @Test
    void shVersionFailedRequestIsMinusOneWithoutException() {
        SimulatedHub.failRequest(Node.STML0XX, Hub.GET_VERSION, SimulatedHub.EIO);
        assertEquals(-1, SensorHub.nativeGetSHVersion());

        SimulatedHub.reset();
        SimulatedHub.setBootloader(Node.STML0XX, true);
        assertEquals(-1, SensorHub.nativeGetSHVersion());
    }

    @ParameterizedTest
    @ValueSource(ints = {3, -7, -1, Integer.MIN_VALUE})
    void shVersionReturnsAnyResultUnchanged(int result) {
        SimulatedHub.setResult(Node.STML0XX, Hub.GET_VERSION, result);
        assertEquals(result, SensorHub.nativeGetSHVersion());
    }
}
