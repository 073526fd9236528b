package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.jvmtest.TuningTable.Layout;
import com.velloran.ambrix.ir.jvmtest.TuningTable.Place;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.tuning.Tuning;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.TreeSet;
import java.util.function.ToIntFunction;
import java.util.stream.Collectors;
import java.util.stream.IntStream;
import java.util.stream.Stream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/**
 * Tuning uploads of both versions: the bytes they place, the bytes they leave as read, and the
 * checks that keep a tuning set off a block it does not fit.
 */
@Tag("anyHub")
class TuningUploadTest extends HubFixture {

    private static final int BACKGROUND = 0x5A;

    /**
     * Value of the k-th place: low byte 0x80 + k, high byte k (skipping 0x5A). Every byte names its
     * place and its half, and none equals the background, so an unwritten byte shows as 0x5A.
     */
    private static final ToIntFunction<Place> DISTINCT = p -> {
        int k = p.index();
        int high = k < BACKGROUND ? k : k + 1;
        return high << 8 | (0x80 + k);
    };

    /** A block as read: a header that differs byte by byte, and 0x5A in every byte from 10 on. */
    private static byte[] readBlock(int version) {
        return block(version, i -> i < 10 ? 0xC0 + i : BACKGROUND);
    }

    private static byte[] uploadAndTakeWrite(int version, Object parameters) throws Exception {
        SimulatedHub.setBlock(Hub.node(), readBlock(version));
        assertTrue(TuningTable.upload(version, parameters));
        assertEquals(List.of(Hub.irConfigGet(), Hub.irConfigSet()), requests(), HubFixture::logText);
        assertEquals(List.of(Hub.node(), Hub.node()), nodes());
        byte[] written = only(Hub.irConfigSet()).sent;
        assertArrayEquals(written, SimulatedHub.block(Hub.node()), "the hub keeps what was written");
        return written;
    }

    /** Offsets of the block that still hold the background after the upload. */
    private static List<Integer> untouched(byte[] written) {
        List<Integer> offsets = new ArrayList<>();
        for (int i = 10; i < written.length; i++) {
            if ((written[i] & 0xff) == BACKGROUND) {
                offsets.add(i);
            }
        }
        return offsets;
    }

    private static List<Integer> range(int first, int last) {
        return IntStream.rangeClosed(first, last).boxed().collect(Collectors.toList());
    }

    @ParameterizedTest(name = "version {0}")
    @ValueSource(ints = {6, 7})
    void everyValueLandsAtItsDocumentedPlace(int version) throws Exception {
        Layout layout = TuningTable.layoutOf(version);
        byte[] written = uploadAndTakeWrite(version, TuningTable.parameters(version, DISTINCT));

        assertArrayEquals(TuningTable.placed(readBlock(version), layout, DISTINCT), written);

        TreeSet<Integer> keptAsRead = new TreeSet<>();
        if (layout == Layout.PACKED) {
            keptAsRead.addAll(range(212, 254));
        } else {
            keptAsRead.addAll(range(10, 12));
            keptAsRead.addAll(List.of(37, 57, 81, 101, 125, 145, 169, 191, 203, 219));
            keptAsRead.addAll(range(225, 254));
        }
        assertEquals(new ArrayList<>(keptAsRead), untouched(written), "bytes from 10 on that go back as read");
        assertArrayEquals(Arrays.copyOf(readBlock(version), 10), Arrays.copyOf(written, 10), "header");
    }

    /** Both layouts carry the same value bytes; on /dev/stm401 version 7 is version 6 byte for byte. */
    @Test
    void versionSevenCarriesTheBytesOfVersionSix() throws Exception {
        byte[] six = uploadAndTakeWrite(6, TuningTable.parameters(6, DISTINCT));
        SimulatedHub.reset();
        byte[] seven = uploadAndTakeWrite(7, TuningTable.parameters(7, DISTINCT));

        List<Place> packed = TuningTable.places(Layout.PACKED);
        List<Place> layout7 = TuningTable.places(TuningTable.layoutOf(7));
        for (int i = 0; i < packed.size(); i++) {
            Place p6 = packed.get(i);
            Place p7 = layout7.get(i);
            for (int b = 0; b < p6.width(); b++) {
                assertEquals(six[p6.offset() + b], seven[p7.offset() + b], p7.toString());
            }
        }
        if (Hub.kind() == 1) {
            assertArrayEquals(Arrays.copyOfRange(six, 10, 212), Arrays.copyOfRange(seven, 10, 212));
        }
    }

    static Stream<Arguments> encodings() {
        return Stream.of(
                Arguments.of("mTopRight", "mAmbientOffsetHP", 0x1234, new int[] {0x34, 0x12}),
                Arguments.of(null, "mNoiseMinimum", 0x1234, new int[] {0x34, 0x12}),
                Arguments.of(null, "mIdleCount", -2, new int[] {0xFE, 0xFF}),
                Arguments.of(null, "mAmbientMaxReading", 0x12345, new int[] {0x45, 0x23}),
                Arguments.of("mBottomRight", "mSwipeReadingHighThreshold", -1, new int[] {0xFF, 0xFF}),
                Arguments.of("mTopRight", "mSwipeEventMinimumAboveNoise", Integer.MIN_VALUE, new int[] {0x00, 0x00}),
                Arguments.of("mBottomBoth", "mAmbientSelection", 0x1FF, new int[] {0xFF}),
                Arguments.of("mBottomLeft", "mProxFeatureSupport", 300, new int[] {0x2C}),
                Arguments.of(null, "mSwipeCount", 256, new int[] {0x00}),
                Arguments.of(null, "mSwipeHighLevel1Multiplier", -1, new int[] {0xFF}),
                Arguments.of(null, "mSwipeVerticalIgnoreCount", 0x1FF, new int[] {0xFF}));
    }

    /** Low 8 or 16 bits, little-endian, no range check; all other members are 0. */
    @ParameterizedTest(name = "{0}.{1} = {2}")
    @MethodSource("encodings")
    void valueIsStoredAsItsLowBitsWithoutRangeCheck(String channel, String member, int value, int[] bytes)
            throws Exception {
        for (int version : new int[] {6, 7}) {
            SimulatedHub.reset();
            Layout layout = TuningTable.layoutOf(version);
            Place target = TuningTable.place(layout, channel, member);
            ToIntFunction<Place> values = p -> p.index() == target.index() ? value : 0;

            byte[] written = uploadAndTakeWrite(version, TuningTable.parameters(version, values));

            byte[] expected = TuningTable.placed(readBlock(version), layout, p -> 0);
            for (int b = 0; b < bytes.length; b++) {
                expected[target.offset() + b] = (byte) bytes[b];
            }
            assertArrayEquals(expected, written, "version " + version + " " + target);
        }
    }

    static Stream<Arguments> refusedVersions() {
        return Stream.of(
                Arguments.of(6, 7, Tuning.VersionNotFoundException.class, "found version: 7, expected : 6"),
                Arguments.of(7, 6, Tuning.VersionNotFoundException.class, "found version: 6, expected : 7"),
                Arguments.of(6, 5, IllegalArgumentException.class, "found version: 5, expected: 6 to 7"),
                Arguments.of(7, 5, IllegalArgumentException.class, "found version: 5, expected: 6 to 7"),
                Arguments.of(6, 8, IllegalArgumentException.class, "found version: 8, expected: 6 to 7"),
                Arguments.of(7, 8, IllegalArgumentException.class, "found version: 8, expected: 6 to 7"),
                Arguments.of(6, 255, IllegalArgumentException.class, "found version: 255, expected: 6 to 7"),
                Arguments.of(7, 0, IllegalArgumentException.class, "found version: 0, expected: 6 to 7"));
    }

    @ParameterizedTest(name = "version {0} upload on a version {1} block")
    @MethodSource("refusedVersions")
    void blockOfAnotherVersionIsRefusedWithoutWrite(int upload, int blockVersion,
            Class<? extends Throwable> type, String message) {
        byte[] read = readBlock(blockVersion);
        SimulatedHub.setBlock(Hub.node(), read);

        Throwable thrown = assertThrows(Throwable.class,
                () -> TuningTable.upload(upload, TuningTable.parameters(upload, DISTINCT)));

        assertEquals(type, thrown.getClass());
        assertEquals(message, thrown.getMessage());
        assertEquals(List.of(Hub.irConfigGet()), requests(), HubFixture::logText);
        assertArrayEquals(read, SimulatedHub.block(Hub.node()));
    }

    @ParameterizedTest(name = "version {0}")
    @ValueSource(ints = {6, 7})
    void nullTuningSetIsRefusedBeforeAnyExchange(int version) {
        NullPointerException thrown =
                assertThrows(NullPointerException.class, () -> TuningTable.upload(version, null));

        assertTrue(thrown.getMessage() != null && thrown.getMessage().contains("IRTuningParameters"),
                thrown::getMessage);
        assertTrue(SimulatedHub.log().isEmpty(), HubFixture::logText);
    }

    static Stream<Arguments> channelsOfBothVersions() {
        return Stream.of(6, 7).flatMap(v -> Arrays.stream(TuningTable.CHANNELS).map(c -> Arguments.of(v, c)));
    }

    @ParameterizedTest(name = "version {0} without {1}")
    @MethodSource("channelsOfBothVersions")
    void nullChannelIsNamedAfterTheReadAndNothingIsWritten(int version, String channel) {
        byte[] read = readBlock(version);
        SimulatedHub.setBlock(Hub.node(), read);
        Object parameters = TuningTable.parameters(version, DISTINCT);
        TuningTable.clearChannel(parameters, channel);

        NullPointerException thrown =
                assertThrows(NullPointerException.class, () -> TuningTable.upload(version, parameters));

        assertTrue(thrown.getMessage() != null && thrown.getMessage().contains(channel), thrown::getMessage);
        assertEquals(List.of(Hub.irConfigGet()), requests(), HubFixture::logText);
        assertArrayEquals(read, SimulatedHub.block(Hub.node()));
    }

    @ParameterizedTest(name = "version {0}")
    @ValueSource(ints = {6, 7})
    void versionIsTestedBeforeTheChannelsAreRead(int version) {
        SimulatedHub.setBlock(Hub.node(), readBlock(13 - version));
        Object parameters = TuningTable.parameters(version, DISTINCT);
        TuningTable.clearChannel(parameters, "mTopRight");

        assertThrows(Tuning.VersionNotFoundException.class, () -> TuningTable.upload(version, parameters));
        assertEquals(List.of(Hub.irConfigGet()), requests(), HubFixture::logText);
    }

    static Stream<Arguments> deviceFaults() {
        int get = Hub.irConfigGet();
        int set = Hub.irConfigSet();
        List<Arguments> rows = new ArrayList<>();
        for (int version : new int[] {6, 7}) {
            rows.add(Arguments.of(version, "read fails with EIO", (Runnable) () ->
                    SimulatedHub.failRequest(Hub.node(), get, SimulatedHub.EIO), SimulatedHub.EIO, List.of(get)));
            rows.add(Arguments.of(version, "open fails with EACCES", (Runnable) () ->
                    SimulatedHub.failOpen(Hub.node(), SimulatedHub.EACCES), SimulatedHub.EACCES, List.of()));
            rows.add(Arguments.of(version, "write fails with EBUSY", (Runnable) () ->
                    SimulatedHub.failRequest(Hub.node(), set, SimulatedHub.EBUSY), SimulatedHub.EBUSY,
                    List.of(get, set)));
            rows.add(Arguments.of(version, "write returns 1", (Runnable) () ->
                    SimulatedHub.setResult(Hub.node(), set, 1), SimulatedHub.EIO, List.of(get, set)));
        }
        return rows.stream();
    }

    @ParameterizedTest(name = "version {0}: {1}")
    @MethodSource("deviceFaults")
    void deviceFailureIsReportedAndTheBlockStaysAsItWas(int version, String fault, Runnable inject, int errno,
            List<Integer> expectedRequests) {
        byte[] read = readBlock(version);
        SimulatedHub.setBlock(Hub.node(), read);
        inject.run();

        assertIOException(SimulatedHub.errorText(errno),
                () -> TuningTable.upload(version, TuningTable.parameters(version, DISTINCT)));

        assertEquals(expectedRequests, requests(), HubFixture::logText);
        assertArrayEquals(read, SimulatedHub.block(Hub.node()));
    }
}
