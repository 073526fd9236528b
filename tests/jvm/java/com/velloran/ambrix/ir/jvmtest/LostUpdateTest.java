package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.jvmtest.TuningTable.Place;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.function.ToIntFunction;
import java.util.function.UnaryOperator;
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.api.Tag;

/**
 * Two threads changing the IR configuration block at once. The simulated hub holds every read of
 * the block before it returns; the second change starts while it holds the first's, so a second
 * read-modify-write that is not kept out until the first has written would read the old block and
 * write one of the two changes away. The test races the hold, so it is tagged timing: it runs in
 * a JVM of its own with nothing beside it.
 */
@Tag("anyHub")
@Tag("timing")
class LostUpdateTest extends HubFixture {

    // The race: from the first's block read served to the second change begun, the main thread
    // sees the read in the log (polled every millisecond) and lets the second thread go. On two
    // busy cores that takes a millisecond or two, under the sanitizers and the ARM emulator too,
    // but an emulated JVM on two cores shared with other work was seen held past a 200 ms hold
    // (twice in some forty runs). The hold is a second, and the test runs alone (tagged timing);
    // a second change that begins only after the first has ended fails it as showing nothing.
    private static final int READ_DELAY_MILLIS = 1000;
    // What the test waits for otherwise: the first read served, each change (its hold and a
    // write) done, the threads ended. Each is the hold and under half a second more even under
    // the emulator; a hang is failed at 20 s.
    private static final long BOUND_SECONDS = 20;
    private static final int IR_DISABLE_FLAGS = 2;
    private static final int ALT_CONFIG_FLAGS = 6;

    private static final ToIntFunction<Place> TUNING = p -> 0x4100 + p.index();

    interface Change {
        boolean run() throws Exception;
    }

    private static UnaryOperator<byte[]> setBit0(int offset) {
        return block -> {
            byte[] changed = block.clone();
            changed[offset] |= 1;
            return changed;
        };
    }

    private static UnaryOperator<byte[]> tuned(int version) {
        return block -> TuningTable.placed(block, TuningTable.layoutOf(version), TUNING);
    }

    /** {label, block version, first change, its effect on the block, second change, its effect}. */
    static Stream<Arguments> races() {
        return Stream.of(
                Arguments.of("nativeSetIRDisabled with nativeSetAlternateConfig", 7,
                        (Change) () -> SensorHub.nativeSetIRDisabled(true), setBit0(IR_DISABLE_FLAGS),
                        (Change) SensorHub::nativeSetAlternateConfig, setBit0(ALT_CONFIG_FLAGS)),
                Arguments.of("nativeSetIRTuning7 with nativeSetIRDisabled", 7,
                        (Change) () -> TuningTable.upload(7, TuningTable.parameters(7, TUNING)), tuned(7),
                        (Change) () -> SensorHub.nativeSetIRDisabled(true), setBit0(IR_DISABLE_FLAGS)),
                Arguments.of("nativeSetIRTuning6 with nativeSetAlternateConfig", 6,
                        (Change) () -> TuningTable.upload(6, TuningTable.parameters(6, TUNING)), tuned(6),
                        (Change) SensorHub::nativeSetAlternateConfig, setBit0(ALT_CONFIG_FLAGS)));
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("races")
    void concurrentChangesOfTheBlockAreBothKept(String label, int version, Change first,
            UnaryOperator<byte[]> firstEffect, Change second, UnaryOperator<byte[]> secondEffect)
            throws Exception {
        byte[] read = patternBlock(version);
        putWord(read, IR_DISABLE_FLAGS, 0x100);
        putWord(read, ALT_CONFIG_FLAGS, 0x200);
        byte[] expected = secondEffect.apply(firstEffect.apply(read));

        SimulatedHub.reset();
        SimulatedHub.setBlock(Hub.node(), read);
        SimulatedHub.setDelay(Hub.node(), Hub.irConfigGet(), READ_DELAY_MILLIS);

        boolean overlapped = race(first, second);

        assertArrayEquals(expected, SimulatedHub.block(Hub.node()), "both changes are in the block");
        assertEquals(List.of(Hub.irConfigGet(), Hub.irConfigSet(), Hub.irConfigGet(), Hub.irConfigSet()),
                requests(), () -> "each read is followed by its own write\n" + logText());
        assertTrue(overlapped, "the second change began only after the first had ended: nothing was shown");
    }

    /**
     * Starts the first change and, once the hub holds its block read, the second; true when the
     * second began before the first ended.
     */
    private static boolean race(Change first, Change second) throws Exception {
        long[] firstEnd = new long[1];
        long[] secondStart = new long[1];
        CountDownLatch secondGo = new CountDownLatch(1);
        ExecutorService threads = Executors.newFixedThreadPool(2);
        try {
            Future<Boolean> firstWritten = threads.submit(() -> {
                boolean written = first.run();
                firstEnd[0] = System.nanoTime();
                return written;
            });
            Future<Boolean> secondWritten = threads.submit(() -> {
                secondGo.await();
                secondStart[0] = System.nanoTime();
                return second.run();
            });
            long deadline = System.nanoTime() + TimeUnit.SECONDS.toNanos(BOUND_SECONDS);
            while (!requests().contains(Hub.irConfigGet())) {
                if (System.nanoTime() - deadline > 0) {
                    fail("the first change's block read was not served within " + BOUND_SECONDS + " s");
                }
                Thread.sleep(1);
            }
            secondGo.countDown();
            assertTrue(firstWritten.get(BOUND_SECONDS, TimeUnit.SECONDS), "the first change reports its write");
            assertTrue(secondWritten.get(BOUND_SECONDS, TimeUnit.SECONDS), "the second change reports its write");
        } finally {
            threads.shutdownNow();
            assertTrue(threads.awaitTermination(BOUND_SECONDS, TimeUnit.SECONDS), "threads did not end");
        }
        return secondStart[0] < firstEnd[0];
    }
}
