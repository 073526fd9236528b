package com.velloran.ambrix.ir;

/**
 * Only SensorHub itself is taken from here: it declares every native of the library with its
 * signature but nativeSetIRDisabled, which takes an int instead of a boolean.
 */
public final class SensorHub {

    private SensorHub() {
    }

    public static native int nativeGetIRConfigVersion();

    public static native int nativeGetVersion();

    public static native StateInformation nativeGetStateInformation();

    public static native LedAnalytics nativeGetLedAnalytics();

    public static native boolean nativeSetIRDisabled(int disabled);

    public static native boolean nativeSetAlternateConfig();

    public static native boolean nativeSetQCConfig(short[] config);

    public static native boolean nativeSetChopConfig(short[] config);

    public static native int nativeGetSHVersion();

    public static native boolean nativeSetQCConfigWithNewVars(short[] config);

    public static native boolean nativeSetChopL4Config(short[] config);

    public static native boolean nativeSetLiftL4Config(short[] config);

    /** Stands in for the real class while compiling; not taken. */
    public static final class LedAnalytics {
    }

    /** Stands in for the real class while compiling; not taken. */
    public static final class StateInformation {
    }
}
