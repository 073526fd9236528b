package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import java.io.IOException;
import java.util.List;
import java.util.function.IntUnaryOperator;
import java.util.stream.Collectors;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.function.Executable;

/**
 * Common ground of the tests against the simulated hub: the library is loaded, every test starts
 * from the hub's initial state with an empty log, and no test may leave a node descriptor open.
 */
abstract class HubFixture {

    @BeforeAll
    static void loadLibrary() {
        Library.load();
    }

    @BeforeEach
    void startFromInitialHub() {
        SimulatedHub.reset();
    }

    @AfterEach
    void noDescriptorStaysOpen() {
        assertEquals(0, SimulatedHub.openDescriptors(), "node descriptors left open");
    }

    /** A 255-byte block: byte 1 holds {@code version}, every other byte i holds {@code fill(i)}. */
    static byte[] block(int version, IntUnaryOperator fill) {
        byte[] block = new byte[SimulatedHub.BLOCK_SIZE];
        for (int i = 0; i < block.length; i++) {
            block[i] = (byte) fill.applyAsInt(i);
        }
        block[1] = (byte) version;
        return block;
    }

    /** A block whose bytes all differ from their neighbours, so a moved or changed byte shows. */
    static byte[] patternBlock(int version) {
        return block(version, i -> 3 + 7 * i);
    }

    /** The exchanges logged since the last reset, as one readable text for failure messages. */
    static String logText() {
        return SimulatedHub.log().stream().map(Exchange::toString).collect(Collectors.joining("\n"));
    }

    /** The request codes logged, oldest first. */
    static List<Integer> requests() {
        return SimulatedHub.log().stream().map(e -> e.request).collect(Collectors.toList());
    }

    /** The nodes the logged requests went to, oldest first. */
    static List<Node> nodes() {
        return SimulatedHub.log().stream().map(e -> e.node).collect(Collectors.toList());
    }

    /** The one logged exchange with this request code. */
    static Exchange only(int request) {
        List<Exchange> matching = SimulatedHub.log().stream()
                .filter(e -> e.request == request)
                .collect(Collectors.toList());
        assertEquals(1, matching.size(), () -> String.format("exchanges with 0x%08x in%n%s", request, logText()));
        return matching.get(0);
    }

    /** Runs {@code call} and checks that it throws an IOException with exactly {@code message}. */
    static void assertIOException(String message, Executable call) {
        IOException thrown = assertThrows(IOException.class, call);
        assertEquals(message, thrown.getMessage());
    }

    /** Stores {@code value} little-endian at {@code offset}. */
    static void putWord(byte[] bytes, int offset, int value) {
        for (int i = 0; i < 4; i++) {
            bytes[offset + i] = (byte) (value >>> (8 * i));
        }
    }
}
