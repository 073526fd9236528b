package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.jvmtest.TuningTable.Place;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.Callable;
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
 * the block before it returns, so a second read-modify-write that is not kept out until the first
 * has written would read the old block and write one of the two changes away.
 */
@Tag("anyHub")
class LostUpdateTest extends HubFixture {

    private static final int READ_DELAY_MILLIS = 200;
    private static final long BOUND_SECONDS = 20;
    private static final int ATTEMPTS = 3;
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

        for (int attempt = 1; attempt <= ATTEMPTS; attempt++) {
            SimulatedHub.reset();
            SimulatedHub.setBlock(Hub.node(), read);
            SimulatedHub.setDelay(Hub.node(), Hub.irConfigGet(), READ_DELAY_MILLIS);

            boolean overlapped = race(first, second);

            assertArrayEquals(expected, SimulatedHub.block(Hub.node()), "both changes are in the block");
            assertEquals(List.of(Hub.irConfigGet(), Hub.irConfigSet(), Hub.irConfigGet(), Hub.irConfigSet()),
                    requests(), () -> "each read is followed by its own write\n" + logText());
            if (overlapped) {
                return;
            }
        }
        fail("the two calls never ran at the same time in " + ATTEMPTS + " attempts");
    }

    /** Starts both changes together; true when they were in the library at the same time. */
    private static boolean race(Change first, Change second) throws Exception {
        Change[] changes = {first, second};
        long[] start = new long[2];
        long[] end = new long[2];
        CountDownLatch ready = new CountDownLatch(2);
        CountDownLatch go = new CountDownLatch(1);
        ExecutorService threads = Executors.newFixedThreadPool(2);
        try {
            List<Future<Boolean>> results = new ArrayList<>();
            for (int i = 0; i < 2; i++) {
                int n = i;
                Callable<Boolean> task = () -> {
                    ready.countDown();
                    go.await();
                    start[n] = System.nanoTime();
                    boolean written = changes[n].run();
                    end[n] = System.nanoTime();
                    return written;
                };
                results.add(threads.submit(task));
            }
            assertTrue(ready.await(BOUND_SECONDS, TimeUnit.SECONDS), "threads did not start");
            go.countDown();
            for (Future<Boolean> result : results) {
                assertTrue(result.get(BOUND_SECONDS, TimeUnit.SECONDS), "each change reports its write");
            }
        } finally {
            threads.shutdownNow();
            assertTrue(threads.awaitTermination(BOUND_SECONDS, TimeUnit.SECONDS), "threads did not end");
        }
        return Math.max(start[0], start[1]) < Math.min(end[0], end[1]);
    }
}
