package com.velloran.ambrix.ir.bench;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;

/**
 * One load in a fresh JVM: prints the thread CPU time, in nanoseconds, that System.load of the
 * library named by the argument took.
 *
 * <p>The classes the load hook looks up are loaded first, whichever library is measured: an
 * application has loaded them before it calls a native, and what their loading costs belongs to
 * the JVM, not to the hook.
 */
public final class LoadProbe {

    private static final String[] BOUND_CLASSES = {
        "com.velloran.ambrix.ir.SensorHub",
        "com.velloran.ambrix.ir.SensorHub$LedAnalytics",
        "com.velloran.ambrix.ir.SensorHub$StateInformation",
        "com.velloran.ambrix.ir.tuning.Tuning",
        "com.velloran.ambrix.ir.tuning.Tuning$VersionNotFoundException",
        "com.velloran.ambrix.ir.tuning.Tuning6",
        "com.velloran.ambrix.ir.tuning.Tuning6$IRTuningParameters",
        "com.velloran.ambrix.ir.tuning.Tuning6$IRLEDTuningParameters",
        "com.velloran.ambrix.ir.tuning.Tuning7",
        "com.velloran.ambrix.ir.tuning.Tuning7$IRTuningParameters",
        "com.velloran.ambrix.ir.tuning.Tuning7$IRLEDTuningParameters",
    };

    private LoadProbe() {
    }

    public static void main(String[] args) throws ClassNotFoundException {
        ClassLoader loader = LoadProbe.class.getClassLoader();
        for (String name : BOUND_CLASSES) {
            Class.forName(name, true, loader);
        }
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        long start = threads.getCurrentThreadCpuTime();
        System.load(args[0]);
        long end = threads.getCurrentThreadCpuTime();
        System.out.println("load_ns " + (end - start));
    }
}
