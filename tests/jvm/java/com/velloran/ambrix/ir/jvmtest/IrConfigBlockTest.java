package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The IR configuration block's header natives: the version read and the two flag setters. */
@Tag("anyHub")
class IrConfigBlockTest extends HubFixture {

    private static final int IR_DISABLE_FLAGS = 2;
    private static final int ALT_CONFIG_FLAGS = 6;

    /** Every native that reads the block, with the block version it needs to go on. */
    static Stream<Arguments> blockReaders() {
        return Stream.of(
                Arguments.of("nativeGetIRConfigVersion", 7, (Executable) SensorHub::nativeGetIRConfigVersion),
                Arguments.of("nativeSetIRDisabled", 7, (Executable) () -> SensorHub.nativeSetIRDisabled(true)),
                Arguments.of("nativeSetAlternateConfig", 7, (Executable) SensorHub::nativeSetAlternateConfig),
                Arguments.of("nativeSetIRTuning6", 6, (Executable) () -> TuningTable.upload(6,
                        TuningTable.parameters(6, p -> 1))),
                Arguments.of("nativeSetIRTuning7", 7, (Executable) () -> TuningTable.upload(7,
                        TuningTable.parameters(7, p -> 1))));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("blockReaders")
    void readRequestCarries0xFFThenZerosToTheDetectedHub(String name, int version, Executable call)
            throws Throwable {
        SimulatedHub.setBlock(Hub.node(), block(version, i -> 0xA5));

        call.execute();

        Exchange read = only(Hub.irConfigGet());
        assertEquals(Hub.node(), read.node);
        byte[] expected = new byte[SimulatedHub.BLOCK_SIZE];
        expected[0] = (byte) 0xFF;
        assertArrayEquals(expected, read.sent);
        assertTrue(nodes().stream().allMatch(n -> n == Hub.node()), HubFixture::logText);
    }

    @Test
    void setterReadsAndWritesWithTheCodesOfTheDetectedHubOnly() throws Exception {
        if (Hub.bystander() != null) {
            SimulatedHub.setBlock(Hub.bystander(), patternBlock(7));
        }

        assertTrue(SensorHub.nativeSetIRDisabled(true));

        assertEquals(List.of(Hub.irConfigGet(), Hub.irConfigSet()), requests(), HubFixture::logText);
        assertEquals(List.of(Hub.node(), Hub.node()), nodes());
        if (Hub.bystander() != null) {
            assertArrayEquals(patternBlock(7), SimulatedHub.block(Hub.bystander()));
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 5, 6, 7, 8, 128, 255})
    void configVersionIsReturnedForAnyVersionWithoutWrite(int version) throws Exception {
        SimulatedHub.setBlock(Hub.node(), patternBlock(version));

        assertEquals(version, SensorHub.nativeGetIRConfigVersion());

        assertEquals(List.of(Hub.irConfigGet()), requests(), HubFixture::logText);
    }

    /** A version-5 block: the setters take any version. Only bit 0 of the word may change. */
    @ParameterizedTest(name = "{0} on 0x{1} gives 0x{2}")
    @CsvSource({
        "true,  00000100, 00000101",
        "false, 00000301, 00000300",
        "true,  00000101, 00000101",
        "false, 00000100, 00000100",
        "true,  fffffffe, ffffffff",
        "false, ffffffff, fffffffe",
    })
    void setIRDisabledChangesOnlyBitZeroAndWritesTheWholeBlock(boolean disabled, String before, String after)
            throws Exception {
        byte[] read = patternBlock(5);
        putWord(read, IR_DISABLE_FLAGS, Integer.parseUnsignedInt(before, 16));
        SimulatedHub.setBlock(Hub.node(), read);

        assertTrue(SensorHub.nativeSetIRDisabled(disabled));

        byte[] expected = read.clone();
        putWord(expected, IR_DISABLE_FLAGS, Integer.parseUnsignedInt(after, 16));
        assertArrayEquals(expected, only(Hub.irConfigSet()).sent);
        assertArrayEquals(expected, SimulatedHub.block(Hub.node()));
    }

    @ParameterizedTest(name = "0x{0} gives 0x{1}")
    @CsvSource({
        "00000000, 00000001",
        "00000001, 00000001",
        "fffffffe, ffffffff",
        "80000000, 80000001",
    })
    void setAlternateConfigSetsBitZeroAndWritesEvenWhenSet(String before, String after) throws Exception {
        byte[] read = patternBlock(5);
        putWord(read, ALT_CONFIG_FLAGS, Integer.parseUnsignedInt(before, 16));
        SimulatedHub.setBlock(Hub.node(), read);

        assertTrue(SensorHub.nativeSetAlternateConfig());

        byte[] expected = read.clone();
        putWord(expected, ALT_CONFIG_FLAGS, Integer.parseUnsignedInt(after, 16));
        assertEquals(List.of(Hub.irConfigGet(), Hub.irConfigSet()), requests(), HubFixture::logText);
        assertArrayEquals(expected, only(Hub.irConfigSet()).sent);
    }

    /**
     * A hub that keeps its own version byte: the library writes the block it read, the hub keeps
     * 6 where the write sent 7, and the library's next read says 6. Once cleared, a write is
     * stored as sent.
     */
    @Test
    void hubThatRewritesAByteKeepsItOverTheWrittenBlockUntilCleared() throws Exception {
        SimulatedHub.setBlock(Hub.node(), patternBlock(7));
        SimulatedHub.rewriteOnConfigSet(Hub.node(), 1, 6);

        assertTrue(SensorHub.nativeSetIRDisabled(true));

        byte[] sent = only(Hub.irConfigSet()).sent;
        assertEquals(7, sent[1]);
        byte[] kept = sent.clone();
        kept[1] = 6;
        assertArrayEquals(kept, SimulatedHub.block(Hub.node()));
        assertEquals(6, SensorHub.nativeGetIRConfigVersion());

        SimulatedHub.clearRewriteOnConfigSet(Hub.node());
        SimulatedHub.clearLog();
        assertTrue(SensorHub.nativeSetIRDisabled(false));
        assertArrayEquals(only(Hub.irConfigSet()).sent, SimulatedHub.block(Hub.node()));
    }

    @ParameterizedTest(name = "offset {0}, value {1}")
    @CsvSource({"-1, 0", "255, 0", "0, -1", "0, 256"})
    void rewriteOutsideTheBlockOrAByteIsRefused(int offset, int value) {
        assertThrows(IllegalArgumentException.class,
                () -> SimulatedHub.rewriteOnConfigSet(Hub.node(), offset, value));
    }

    /** {native, fault, errno reported, requests expected in the log}. */
    static Stream<Arguments> failures() {
        int get = Hub.irConfigGet();
        int set = Hub.irConfigSet();
        Object[][] calls = {
            {"nativeGetIRConfigVersion", (Executable) SensorHub::nativeGetIRConfigVersion, false},
            {"nativeSetIRDisabled", (Executable) () -> SensorHub.nativeSetIRDisabled(true), true},
            {"nativeSetAlternateConfig", (Executable) SensorHub::nativeSetAlternateConfig, true},
        };
        List<Arguments> rows = new ArrayList<>();
        for (Object[] call : calls) {
            rows.add(Arguments.of(call[0], "open fails with EACCES", call[1], (Runnable) () ->
                    SimulatedHub.failOpen(Hub.node(), SimulatedHub.EACCES), SimulatedHub.EACCES, List.of()));
            rows.add(Arguments.of(call[0], "read fails with EBUSY", call[1], (Runnable) () ->
                    SimulatedHub.failRequest(Hub.node(), get, SimulatedHub.EBUSY), SimulatedHub.EBUSY,
                    List.of(get)));
            rows.add(Arguments.of(call[0], "read fails with EINTR", call[1], (Runnable) () ->
                    SimulatedHub.failRequest(Hub.node(), get, SimulatedHub.EINTR), SimulatedHub.EINTR,
                    List.of(get)));
            rows.add(Arguments.of(call[0], "read returns 2", call[1], (Runnable) () ->
                    SimulatedHub.setResult(Hub.node(), get, 2), SimulatedHub.EIO, List.of(get)));
            rows.add(Arguments.of(call[0], "read returns -1 without errno", call[1], (Runnable) () ->
                    SimulatedHub.setResult(Hub.node(), get, -1), SimulatedHub.EIO, List.of(get)));
            if ((boolean) call[2]) {
                rows.add(Arguments.of(call[0], "write fails with EBUSY", call[1], (Runnable) () ->
                        SimulatedHub.failRequest(Hub.node(), set, SimulatedHub.EBUSY), SimulatedHub.EBUSY,
                        List.of(get, set)));
                rows.add(Arguments.of(call[0], "write returns 1", call[1], (Runnable) () ->
                        SimulatedHub.setResult(Hub.node(), set, 1), SimulatedHub.EIO, List.of(get, set)));
            }
        }
        return rows.stream();
    }

    /** No retry, and after a failed read no write at all; the hub's block stays as it was. */
    @ParameterizedTest(name = "{0}: {1}")
    @MethodSource("failures")
    void failedExchangeIsReportedOnceAndNothingChanges(String name, String fault, Executable call,
            Runnable inject, int errno, List<Integer> expectedRequests) {
        byte[] read = patternBlock(7);
        SimulatedHub.setBlock(Hub.node(), read);
        inject.run();

        assertIOException(SimulatedHub.errorText(errno), call);

        assertEquals(expectedRequests, requests(), HubFixture::logText);
        assertArrayEquals(read, SimulatedHub.block(Hub.node()));
    }
}
