package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import java.io.IOException;
import java.util.Arrays;
import java.util.List;
import java.util.function.BiConsumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.EnumSource;
import org.junit.jupiter.params.provider.MethodSource;

/** The five gesture configuration arrays, each written to one register of its own fixed node. */
@Tag("anyHub")
class GestureArraysTest extends HubFixture {

    private static final int REG_WRITE = 0x80014d2e;

    /** One gesture array method as the Java caller sees it. */
    private interface Write {
        boolean call(short[] values) throws IOException;
    }

    /** Every gesture array method with the frame it must send. */
    enum Method {
        LIFT_L4(SensorHub::nativeSetLiftL4Config, Node.KOVISH, 0x31, 25, 13, true),
        CHOP_L4(SensorHub::nativeSetChopL4Config, Node.KOVISH, 0x30, 12, 6, true),
        QC_WITH_NEW_VARS(SensorHub::nativeSetQCConfigWithNewVars, Node.STML0XX, 0x4d, 22, 11, true),
        QC(SensorHub::nativeSetQCConfig, Node.STML0XX, 0x4d, 12, 6, false),
        CHOP(SensorHub::nativeSetChopConfig, Node.STML0XX, 0x50, 11, 6, true);

        final Write write;
        final Node node;
        final int register;
        final int lengthByte;
        final int count;
        final boolean bigEndian;

        Method(Write write, Node node, int register, int lengthByte, int count, boolean bigEndian) {
            this.write = write;
            this.node = node;
            this.register = register;
            this.lengthByte = lengthByte;
            this.count = count;
            this.bigEndian = bigEndian;
        }

        /** Values whose bytes show the order: 0x0102, the sign patterns, then distinct filler. */
        short[] orderShowingValues() {
            short[] values = new short[count];
            short[] leading = {0x0102, -1, -32768, -2, 0x7ffe, 0x0304};
            for (int i = 0; i < count; i++) {
                values[i] = i < leading.length ? leading[i] : (short) (0x0a00 + i);
            }
            return values;
        }

        /** The whole frame: zero, register, zero, length byte, then every value in its order. */
        byte[] frame(short[] values) {
            byte[] frame = new byte[4 + 2 * values.length];
            frame[1] = (byte) register;
            frame[3] = (byte) lengthByte;
            for (int i = 0; i < values.length; i++) {
                byte high = (byte) (values[i] >> 8);
                byte low = (byte) values[i];
                frame[4 + 2 * i] = bigEndian ? high : low;
                frame[5 + 2 * i] = bigEndian ? low : high;
            }
            return frame;
        }
    }

    @ParameterizedTest
    @EnumSource(Method.class)
    void writesTheWholeFrameToItsOwnNodeWhateverHubWasDetected(Method method) throws IOException {
        short[] values = method.orderShowingValues();
        short[] before = values.clone();

        assertTrue(method.write.call(values));

        List<Exchange> log = SimulatedHub.log();
        assertEquals(1, log.size(), () -> "expected one exchange, got " + log);
        Exchange exchange = log.get(0);
        assertEquals(method.node, exchange.node, "node");
        assertEquals(REG_WRITE, exchange.request, () -> String.format("request 0x%08x", exchange.request));
        assertArrayEquals(method.frame(values), exchange.sent, () -> "frame " + exchange);
        assertEquals(0, exchange.result);
        assertArrayEquals(before, values, "the Java array was changed");
    }

    @ParameterizedTest
    @EnumSource(Method.class)
    void plainValuesGiveTheseExactBytes(Method method) throws IOException {
        // A witness that does not go through the table above: the lift
        // values 1 to 13 and the six values 0x0102 of the other methods.
        short[] values = new short[method.count];
        for (int i = 0; i < values.length; i++) {
            values[i] = method == Method.LIFT_L4 ? (short) (i + 1) : 0x0102;
        }
        String expected = plainFrame(method);

        assertTrue(method.write.call(values));

        assertEquals(expected, hex(SimulatedHub.log().get(0).sent));
    }

    private static String plainFrame(Method method) {
        switch (method) {
            case LIFT_L4:
                return "00 31 00 19 00 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00 0b 00 0c 00 0d";
            case CHOP_L4:
                return "00 30 00 0c 01 02 01 02 01 02 01 02 01 02 01 02";
            case QC_WITH_NEW_VARS:
                return "00 4d 00 16 01 02 01 02 01 02 01 02 01 02 01 02 01 02 01 02 01 02 01 02 01 02";
            case QC:
                return "00 4d 00 0c 02 01 02 01 02 01 02 01 02 01 02 01";
            case CHOP:
                return "00 50 00 0b 01 02 01 02 01 02 01 02 01 02 01 02";
            default:
                throw new AssertionError("no frame written out for " + method);
        }
    }

    static Stream<Arguments> wrongLengths() {
        return Stream.of(
                Arguments.of(Method.LIFT_L4, 12, "Lift array size is not 13: 12"),
                Arguments.of(Method.LIFT_L4, 14, "Lift array size is not 13: 14"),
                Arguments.of(Method.CHOP_L4, 7, "Chop array size is not 6: 7"),
                Arguments.of(Method.CHOP_L4, 0, "Chop array size is not 6: 0"),
                Arguments.of(Method.QC_WITH_NEW_VARS, 0, "QC array size is not 11: 0"),
                Arguments.of(Method.QC_WITH_NEW_VARS, 6, "QC array size is not 11: 6"),
                Arguments.of(Method.QC, 11, "QC array size is not 6: 11"),
                Arguments.of(Method.QC, 5, "QC array size is not 6: 5"),
                Arguments.of(Method.CHOP, 5, "Chop array size is not 6: 5"),
                Arguments.of(Method.CHOP, 13, "Chop array size is not 6: 13"));
    }

    @ParameterizedTest(name = "{0} with {1} elements")
    @MethodSource("wrongLengths")
    void aWrongLengthIsRefusedWithItsMessageAndNothingIsSent(Method method, int length, String message) {
        short[] values = new short[length];
        Arrays.fill(values, (short) 0x0102);
        short[] before = values.clone();

        IllegalArgumentException thrown =
                assertThrows(IllegalArgumentException.class, () -> method.write.call(values));

        assertEquals(message, thrown.getMessage());
        assertEquals(List.of(), SimulatedHub.log(), "nothing may reach a hub");
        assertArrayEquals(before, values, "the Java array was changed");
    }

    @ParameterizedTest
    @EnumSource(Method.class)
    void aNullArrayIsRefusedWithNullPointerExceptionAndNothingIsSent(Method method) {
        assertThrows(NullPointerException.class, () -> method.write.call(null));

        assertEquals(List.of(), SimulatedHub.log(), "nothing may reach a hub");
    }

    /** A fault of the method's node, the error number it must surface as, and whether the frame went out. */
    enum Fault {
        NODE_ABSENT((node, errno) -> SimulatedHub.setPresent(node, false), SimulatedHub.ENOENT, false),
        OPEN_FAILS((node, errno) -> SimulatedHub.failOpen(node, errno), SimulatedHub.EACCES, false),
        REQUEST_FAILS((node, errno) -> SimulatedHub.failRequest(node, REG_WRITE, errno), SimulatedHub.EBUSY, true),
        REQUEST_RETURNS_ONE((node, errno) -> SimulatedHub.setResult(node, REG_WRITE, 1), SimulatedHub.EIO, true);

        final BiConsumer<Node, Integer> inject;
        final int errno;
        final boolean sent;

        Fault(BiConsumer<Node, Integer> inject, int errno, boolean sent) {
            this.inject = inject;
            this.errno = errno;
            this.sent = sent;
        }
    }

    static Stream<Arguments> faults() {
        return Stream.of(Method.values())
                .flatMap(method -> Stream.of(Fault.values()).map(fault -> Arguments.of(method, fault)));
    }

    @ParameterizedTest(name = "{0}, {1}")
    @MethodSource("faults")
    void aFailingNodeGivesIOExceptionWithTheSystemsText(Method method, Fault fault) {
        fault.inject.accept(method.node, fault.errno);
        short[] values = method.orderShowingValues();
        short[] before = values.clone();

        IOException thrown = assertThrows(IOException.class, () -> method.write.call(values));

        assertEquals(IOException.class, thrown.getClass());
        assertEquals(SimulatedHub.errorText(fault.errno), thrown.getMessage());
        List<Exchange> log = SimulatedHub.log();
        if (fault.sent) {
            assertEquals(1, log.size(), () -> "expected one exchange, got " + log);
            assertEquals(method.node, log.get(0).node);
            assertArrayEquals(method.frame(values), log.get(0).sent, "no retry, one whole frame");
        } else {
            assertEquals(List.of(), log, "the open failed, so no request was made");
        }
        assertArrayEquals(before, values, "the Java array was changed");
    }

    private static String hex(byte[] bytes) {
        StringBuilder text = new StringBuilder();
        for (byte b : bytes) {
            text.append(text.length() == 0 ? "" : " ").append(String.format("%02x", b & 0xff));
        }
        return text.toString();
    }
}
