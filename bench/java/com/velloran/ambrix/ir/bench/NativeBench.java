package com.velloran.ambrix.ir.bench;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.tuning.Tuning6;
import com.velloran.ambrix.ir.tuning.Tuning7;
import java.io.File;
import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.TimeUnit;

/**
 * Every native against its two floors, the load hook against an empty one, and the stripped size.
 *
 * <p>The C floor makes the native's open, ioctl and close calls straight on the C library; the
 * JNI floor makes those and the JNI calls the native's contract requires (the diagnostics'
 * lookups, object and field stores, the uploads' field reads, the gesture writes' array access).
 * A native whose contract needs no JNI call beyond the call itself has its C floor as its JNI
 * floor. Against the C floor a ratio includes JNI work no implementation can leave out; against
 * the JNI floor it is what this library adds, and that is the ratio judged.
 *
 * <p>The machine may be shared and busy, so no absolute time is judged: each round times a batch
 * of calls of a native and a batch of each floor back to back, by the thread's CPU time, in
 * alternating order, and only the ratios are kept. The table shows the median ratios of the
 * rounds with the interquartile range of the judged one. Exit status 1 when a ratio to the JNI
 * floor or the load cost is well past its target, so that only a real regression, not a noisy
 * round, fails the run.
 *
 * <p>System properties: {@code ambrix.library} (the library), {@code ambrix.bench.floor} and
 * {@code ambrix.bench.emptyHook} (the two bench libraries), {@code ambrix.bench.strip} (a strip
 * tool for the size; none: no size), {@code ambrix.bench.rounds}, {@code ambrix.bench.batch},
 * {@code ambrix.bench.loadPairs}, {@code ambrix.bench.failRatio},
 * {@code ambrix.bench.failLoadMs}, and {@code ambrix.bench.only} (a pattern of the natives to
 * measure, for a profile of one).
 */
public final class NativeBench {

    static final double RATIO_TARGET = 1.05;
    static final double LOAD_TARGET_MS = 0.1;

    /** One call of a native or of a floor; its result keeps the call from being dropped. */
    interface Call {
        long run() throws Exception;
    }

    /** A native, its floors, and what the hub must hold before any runs. */
    static final class Case {
        final String name;
        final Call nativeCall;
        final Call floorCall;
        final Call jniFloorCall;  // null: the C floor is the JNI floor too
        final int blockVersion;

        Case(String name, int blockVersion, Call nativeCall, Call floorCall, Call jniFloorCall) {
            this.name = name;
            this.blockVersion = blockVersion;
            this.nativeCall = nativeCall;
            this.floorCall = floorCall;
            this.jniFloorCall = jniFloorCall;
        }

        Case(String name, int blockVersion, Call nativeCall, Call floorCall) {
            this(name, blockVersion, nativeCall, floorCall, null);
        }
    }

    private static final ThreadMXBean THREADS = ManagementFactory.getThreadMXBean();
    private static long sink;

    private NativeBench() {
    }

    public static void main(String[] args) throws Exception {
        int rounds = Integer.getInteger("ambrix.bench.rounds", 31);
        int batch = Integer.getInteger("ambrix.bench.batch", 300);
        int loadPairs = Integer.getInteger("ambrix.bench.loadPairs", 15);
        double failRatio = Double.parseDouble(System.getProperty("ambrix.bench.failRatio", "1.5"));
        double failLoadMs = Double.parseDouble(System.getProperty("ambrix.bench.failLoadMs", "0.5"));
        String library = required("ambrix.library");

        System.load(library);
        System.load(required("ambrix.bench.floor"));
        if (!Floor.prepare()) {
            throw new IllegalStateException("the JNI floor could not resolve its field IDs");
        }

        boolean failed = false;
        List<Case> cases = cases();
        String only = System.getProperty("ambrix.bench.only", "");
        if (!only.isEmpty()) {
            cases.removeIf(c -> !c.name.matches(only));
        }
        check(cases);
        System.out.printf(Locale.ROOT, "%d rounds of %d calls each, by thread CPU time%n", rounds, batch);
        System.out.println("C floor: the native's open, ioctl and close alone; JNI floor: those and the"
                + " JNI calls its contract requires (same as the C floor where it requires none)");
        System.out.printf(Locale.ROOT, "%-30s %10s %10s %10s %9s %9s %15s  %s%n", "native", "native us",
                "C floor", "JNI floor", "/C floor", "/JNI", "JNI q1-q3", "target " + RATIO_TARGET + " of JNI floor");
        for (Result result : measure(cases, rounds, batch)) {
            // Judged against the JNI floor: the C floor leaves out JNI calls that
            // every implementation must make, so its ratio says how heavy the
            // contract is, not how well the library meets it.
            boolean met = result.jniRatio[1] <= RATIO_TARGET;
            boolean bad = result.jniRatio[1] > failRatio;
            failed |= bad;
            System.out.printf(Locale.ROOT, "%-30s %10.3f %10.3f %10.3f %9.3f %9.3f %7.3f-%-7.3f  %s%n",
                    result.name, result.nativeMicros, result.floorMicros, result.jniFloorMicros,
                    result.ratio[1], result.jniRatio[1], result.jniRatio[0], result.jniRatio[2],
                    met ? "met" : bad ? "FAILED (over " + failRatio + ")" : "missed");
        }

        double[] load = loadCost(library, required("ambrix.bench.emptyHook"), loadPairs);
        boolean loadBad = load[3] > failLoadMs;
        failed |= loadBad;
        System.out.printf(Locale.ROOT,
                "load hook: %.3f ms, empty hook %.3f ms, difference %.3f ms (q1-q3 %.3f-%.3f), "
                        + "%d fresh JVMs each, target %.1f ms: %s%n",
                load[0], load[1], load[3], load[2], load[4], loadPairs, LOAD_TARGET_MS,
                load[3] <= LOAD_TARGET_MS ? "met" : loadBad ? "FAILED (over " + failLoadMs + " ms)" : "missed");

        String strip = System.getProperty("ambrix.bench.strip", "");
        if (!strip.isEmpty()) {
            System.out.printf(Locale.ROOT, "stripped size of %s: %d bytes%n", new File(library).getName(),
                    strippedSize(strip, library));
        }
        if (failed) {
            System.out.println("a figure is well past its target");
            System.exit(1);
        }
    }

    private static String required(String property) {
        String value = System.getProperty(property, "");
        if (value.isEmpty()) {
            throw new IllegalStateException("the system property " + property + " is not set");
        }
        return value;
    }

    // The detected hub as the library sees it: /dev/stm401 wins when it is there.
    private static int hubKind() {
        String nodes = System.getenv("AMBRIX_SIM_NODES");
        boolean stm401 = nodes != null && Arrays.asList(nodes.split(",")).contains("stm401");
        return stm401 ? Floor.STM401_HUB : Floor.KOVISH_HUB;
    }

    private static SimulatedHub.Node detectedNode() {
        return hubKind() == Floor.STM401_HUB ? SimulatedHub.Node.STM401 : SimulatedHub.Node.KOVISH;
    }

    private static short[] values(int count) {
        short[] values = new short[count];
        for (int i = 0; i < count; i++) {
            values[i] = (short) (0x0101 * (i + 1));
        }
        return values;
    }

    private static long bool(boolean value) {
        return value ? 1 : 0;
    }

    static List<Case> cases() {
        int kind = hubKind();
        Tuning6.IRTuningParameters tuning6 = new Tuning6.IRTuningParameters();
        Tuning7.IRTuningParameters tuning7 = new Tuning7.IRTuningParameters();
        tuning6.mTopRight.mAmbientSelection = 3;
        tuning7.mBottomBoth.mAmbientSelection = 5;
        short[] lift = values(13);
        short[] chopL4 = values(6);
        short[] qcNewVars = values(11);
        short[] qc = values(6);
        short[] chop = values(6);
        List<Case> cases = new ArrayList<>();
        cases.add(new Case("nativeGetIRConfigVersion", 7, SensorHub::nativeGetIRConfigVersion,
                () -> Floor.blockRead(kind)));
        cases.add(new Case("nativeGetVersion", 7, SensorHub::nativeGetVersion,
                () -> Floor.versionQuery(kind == Floor.STM401_HUB ? Floor.STM401 : Floor.KOVISH)));
        cases.add(new Case("nativeGetStateInformation", 7,
                () -> SensorHub.nativeGetStateInformation().mState,
                () -> Floor.registerRead(kind, Floor.STATE_INFORMATION),
                () -> ((SensorHub.StateInformation) Floor.registerReadIntoObject(kind, Floor.STATE_INFORMATION))
                        .mState));
        cases.add(new Case("nativeGetLedAnalytics", 7,
                () -> SensorHub.nativeGetLedAnalytics().mAmbientMinRead,
                () -> Floor.registerRead(kind, Floor.LED_ANALYTICS),
                () -> ((SensorHub.LedAnalytics) Floor.registerReadIntoObject(kind, Floor.LED_ANALYTICS))
                        .mAmbientMinRead));
        cases.add(new Case("nativeSetIRDisabled", 7, () -> bool(SensorHub.nativeSetIRDisabled(true)),
                () -> Floor.blockUpdate(kind)));
        cases.add(new Case("nativeSetAlternateConfig", 7, () -> bool(SensorHub.nativeSetAlternateConfig()),
                () -> Floor.blockUpdate(kind)));
        cases.add(new Case("nativeSetIRTuning6", 6, () -> bool(Tuning6.nativeSetIRTuning6(tuning6)),
                () -> Floor.blockUpdate(kind), () -> Floor.blockUpdateReading(kind, 6, tuning6)));
        cases.add(new Case("nativeSetIRTuning7", 7, () -> bool(Tuning7.nativeSetIRTuning7(tuning7)),
                () -> Floor.blockUpdate(kind), () -> Floor.blockUpdateReading(kind, 7, tuning7)));
        cases.add(new Case("nativeSetQCConfig", 7, () -> bool(SensorHub.nativeSetQCConfig(qc)),
                () -> Floor.registerWrite(Floor.QC), () -> Floor.registerWriteFrom(Floor.QC, qc)));
        cases.add(new Case("nativeSetChopConfig", 7, () -> bool(SensorHub.nativeSetChopConfig(chop)),
                () -> Floor.registerWrite(Floor.CHOP), () -> Floor.registerWriteFrom(Floor.CHOP, chop)));
        cases.add(new Case("nativeGetSHVersion", 7, SensorHub::nativeGetSHVersion,
                () -> Floor.versionQuery(Floor.STML0XX)));
        cases.add(new Case("nativeSetQCConfigWithNewVars", 7,
                () -> bool(SensorHub.nativeSetQCConfigWithNewVars(qcNewVars)),
                () -> Floor.registerWrite(Floor.QC_WITH_NEW_VARS),
                () -> Floor.registerWriteFrom(Floor.QC_WITH_NEW_VARS, qcNewVars)));
        cases.add(new Case("nativeSetChopL4Config", 7, () -> bool(SensorHub.nativeSetChopL4Config(chopL4)),
                () -> Floor.registerWrite(Floor.CHOP_L4), () -> Floor.registerWriteFrom(Floor.CHOP_L4, chopL4)));
        cases.add(new Case("nativeSetLiftL4Config", 7, () -> bool(SensorHub.nativeSetLiftL4Config(lift)),
                () -> Floor.registerWrite(Floor.LIFT_L4), () -> Floor.registerWriteFrom(Floor.LIFT_L4, lift)));
        return cases;
    }

    private static void prepare(Case c) {
        SimulatedHub.Node node = detectedNode();
        byte[] block = SimulatedHub.block(node);
        if (block[1] != c.blockVersion) {
            block[1] = (byte) c.blockVersion;
            SimulatedHub.setBlock(node, block);
        }
    }

    // A floor that fails early, or a native that throws, would be measured
    // doing less than the other side: every call must succeed, and each floor
    // must leave the native's exchanges in the hub's log, one per request.
    private static void check(List<Case> cases) throws Exception {
        for (Case c : cases) {
            prepare(c);
            SimulatedHub.clearLog();
            long answer = c.nativeCall.run();
            List<SimulatedHub.Exchange> nativeLog = SimulatedHub.log();
            if (answer < 0 || (answer == 0 && c.name.startsWith("nativeSet"))) {
                throw new IllegalStateException(c.name + " returned " + answer);
            }
            checkFloor(c, "C floor", c.floorCall, nativeLog);
            if (c.jniFloorCall != null) {
                checkFloor(c, "JNI floor", c.jniFloorCall, nativeLog);
            }
        }
    }

    private static void checkFloor(Case c, String which, Call floorCall, List<SimulatedHub.Exchange> nativeLog)
            throws Exception {
        prepare(c);
        SimulatedHub.clearLog();
        long floor = floorCall.run();
        List<SimulatedHub.Exchange> floorLog = SimulatedHub.log();
        if (floor < 0) {
            throw new IllegalStateException(c.name + "'s " + which + " returned " + floor);
        }
        if (nativeLog.size() != floorLog.size()) {
            throw new IllegalStateException(c.name + " made " + nativeLog.size() + " requests, its " + which + " "
                    + floorLog.size());
        }
        for (int k = 0; k < nativeLog.size(); k++) {
            SimulatedHub.Exchange n = nativeLog.get(k);
            SimulatedHub.Exchange f = floorLog.get(k);
            if (n.node != f.node || n.request != f.request || n.sent.length != f.sent.length
                    || n.result != f.result || n.error != 0 || f.error != 0) {
                throw new IllegalStateException(c.name + " request " + k + " differs from its " + which + "'s:\n"
                        + n + "\n" + f);
            }
        }
    }

    /** One native's figures: per-call times of this run, and the quartiles of both ratios. */
    static final class Result {
        final String name;
        final double nativeMicros;
        final double floorMicros;
        final double jniFloorMicros;
        final double[] ratio;     // to the C floor
        final double[] jniRatio;  // to the JNI floor

        Result(String name, double nativeMicros, double floorMicros, double jniFloorMicros, double[] ratio,
                double[] jniRatio) {
            this.name = name;
            this.nativeMicros = nativeMicros;
            this.floorMicros = floorMicros;
            this.jniFloorMicros = jniFloorMicros;
            this.ratio = ratio;
            this.jniRatio = jniRatio;
        }
    }

    private static long time(Call call, int batch) throws Exception {
        long start = THREADS.getCurrentThreadCpuTime();
        for (int i = 0; i < batch; i++) {
            sink += call.run();
        }
        return THREADS.getCurrentThreadCpuTime() - start;
    }

    // Rounds go over every native in turn, so a slow spell of the machine
    // falls on many natives a little rather than on one.
    // A native without a JNI floor of its own has its C floor's time for both.
    static List<Result> measure(List<Case> cases, int rounds, int batch) throws Exception {
        for (Case c : cases) {
            prepare(c);
            time(c.nativeCall, 10 * batch);
            time(c.floorCall, 10 * batch);
            if (c.jniFloorCall != null) {
                time(c.jniFloorCall, 10 * batch);
            }
        }
        int n = cases.size();
        double[][] ratios = new double[n][rounds];
        double[][] jniRatios = new double[n][rounds];
        double[][] nativeNs = new double[n][rounds];
        double[][] floorNs = new double[n][rounds];
        double[][] jniFloorNs = new double[n][rounds];
        for (int r = 0; r < rounds; r++) {
            for (int k = 0; k < n; k++) {
                Case c = cases.get(k);
                prepare(c);
                long nativeTime;
                long floorTime;
                long jniFloorTime = 0;
                if (r % 2 == 0) {
                    nativeTime = time(c.nativeCall, batch);
                    floorTime = time(c.floorCall, batch);
                    if (c.jniFloorCall != null) {
                        jniFloorTime = time(c.jniFloorCall, batch);
                    }
                } else {
                    if (c.jniFloorCall != null) {
                        jniFloorTime = time(c.jniFloorCall, batch);
                    }
                    floorTime = time(c.floorCall, batch);
                    nativeTime = time(c.nativeCall, batch);
                }
                if (c.jniFloorCall == null) {
                    jniFloorTime = floorTime;
                }
                ratios[k][r] = (double) nativeTime / floorTime;
                jniRatios[k][r] = (double) nativeTime / jniFloorTime;
                nativeNs[k][r] = (double) nativeTime / batch;
                floorNs[k][r] = (double) floorTime / batch;
                jniFloorNs[k][r] = (double) jniFloorTime / batch;
            }
        }
        List<Result> results = new ArrayList<>();
        for (int k = 0; k < n; k++) {
            results.add(new Result(cases.get(k).name, quartiles(nativeNs[k])[1] / 1000,
                    quartiles(floorNs[k])[1] / 1000, quartiles(jniFloorNs[k])[1] / 1000, quartiles(ratios[k]),
                    quartiles(jniRatios[k])));
        }
        return results;
    }

    /** First quartile, median and third quartile, by linear interpolation. */
    static double[] quartiles(double[] samples) {
        double[] sorted = samples.clone();
        Arrays.sort(sorted);
        return new double[] {quantile(sorted, 0.25), quantile(sorted, 0.5), quantile(sorted, 0.75)};
    }

    private static double quantile(double[] sorted, double q) {
        double position = q * (sorted.length - 1);
        int below = (int) Math.floor(position);
        int above = Math.min(below + 1, sorted.length - 1);
        return sorted[below] + (position - below) * (sorted[above] - sorted[below]);
    }

    // A fresh JVM that loads a library, or the stripping of one, ends within a second, a few on a
    // slow two-core machine: one that has not ended within a minute hangs, and fails as that.
    private static final long CHILD_SECONDS = 60;

    /** Waits for {@code process} to end, at most CHILD_SECONDS; its exit status. */
    private static int ended(Process process, String what) throws InterruptedException {
        if (!process.waitFor(CHILD_SECONDS, TimeUnit.SECONDS)) {
            process.destroyForcibly();
            throw new IllegalStateException(what + ": no end within " + CHILD_SECONDS + " s");
        }
        return process.exitValue();
    }

    private static long loadOnce(String library) throws IOException, InterruptedException {
        String java = Path.of(System.getProperty("java.home"), "bin", "java").toString();
        Path output = Files.createTempFile("load", ".out");
        try {
            Process process = new ProcessBuilder(java, "-cp", System.getProperty("java.class.path"),
                    LoadProbe.class.getName(), library).redirectErrorStream(true).redirectOutput(output.toFile())
                    .start();
            int status = ended(process, "the load of " + library + " in a fresh JVM");
            List<String> lines = Files.readAllLines(output, StandardCharsets.UTF_8);
            long nanos = -1;
            for (String line : lines) {
                if (line.startsWith("load_ns ")) {
                    nanos = Long.parseLong(line.substring("load_ns ".length()).trim());
                }
            }
            if (status != 0 || nanos < 0) {
                throw new IllegalStateException("the load of " + library + " in a fresh JVM failed:\n"
                        + String.join("\n", lines));
            }
            return nanos;
        } finally {
            Files.deleteIfExists(output);
        }
    }

    /**
     * Medians of the real and the empty load in ms, then the quartiles of the pairs' differences.
     */
    static double[] loadCost(String library, String emptyHook, int pairs) throws Exception {
        double[] real = new double[pairs];
        double[] empty = new double[pairs];
        double[] difference = new double[pairs];
        for (int p = 0; p < pairs; p++) {
            if (p % 2 == 0) {
                real[p] = loadOnce(library) / 1e6;
                empty[p] = loadOnce(emptyHook) / 1e6;
            } else {
                empty[p] = loadOnce(emptyHook) / 1e6;
                real[p] = loadOnce(library) / 1e6;
            }
            difference[p] = real[p] - empty[p];
        }
        double[] d = quartiles(difference);
        return new double[] {quartiles(real)[1], quartiles(empty)[1], d[0], d[1], d[2]};
    }

    private static long strippedSize(String strip, String library) throws IOException, InterruptedException {
        Path stripped = Files.createTempFile("stripped", ".so");
        try {
            Process process = new ProcessBuilder(strip, "-o", stripped.toString(), library).inheritIO().start();
            if (ended(process, strip + " on " + library) != 0) {
                throw new IllegalStateException(strip + " failed on " + library);
            }
            return Files.size(stripped);
        } finally {
            Files.delete(stripped);
        }
    }
}
