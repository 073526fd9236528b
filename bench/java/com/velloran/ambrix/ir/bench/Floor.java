package com.velloran.ambrix.ir.bench;

/**
 * The floors of the natives (libambrix_bench_floor). The C floor: the same open, ioctl and close
 * calls, made straight on the C library. The JNI floor: those calls and the JNI calls the native
 * must make by its contract (the diagnostics' lookups, object and field stores; the uploads'
 * field reads; the gesture writes' array access), nothing else. Each returns what the last
 * request's ioctl returned, -1 when a node did not open.
 */
final class Floor {

    /** Nodes, in the order of the core's node list. */
    static final int STM401 = 0;
    static final int KOVISH = 1;
    static final int STML0XX = 2;

    /** Hub kinds, as the core numbers them (the library's getSensorhubVersion). */
    static final int STM401_HUB = 1;
    static final int KOVISH_HUB = 2;

    /** Registers, in the order of the core's register table. */
    static final int LED_ANALYTICS = 0;
    static final int STATE_INFORMATION = 1;
    static final int LIFT_L4 = 2;
    static final int CHOP_L4 = 3;
    static final int QC_WITH_NEW_VARS = 4;
    static final int QC = 5;
    static final int CHOP = 6;

    private Floor() {
    }

    static native int versionQuery(int node);

    static native int blockRead(int hubKind);

    static native int blockUpdate(int hubKind);

    static native int registerRead(int hubKind, int register);

    static native int registerWrite(int register);

    /** Resolves the JNI floor's field IDs, once, as the library does at load. */
    static native boolean prepare();

    /** The register read, then the new result object with its fields stored; null on failure. */
    static native Object registerReadIntoObject(int hubKind, int register);

    static native int blockUpdateReading(int hubKind, int tuningVersion, Object parameters);

    static native int registerWriteFrom(int register, short[] values);
}
