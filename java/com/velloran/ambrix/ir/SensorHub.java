package com.velloran.ambrix.ir;

import java.io.IOException;

/**
 * Native entry points of {@code libambrix_irservice_stm} for the IR gesture sensing on the
 * sensor hub: the IR configuration block header, firmware versions, diagnostics and the
 * gesture configuration arrays.
 *
 * <p>This class does not load the library. The application loads it before the first call,
 * for instance with {@code System.loadLibrary("ambrix_irservice_stm")} or with
 * {@code System.load} and the library's full path; the library's load hook then binds these
 * methods. Calling a method before that throws {@link UnsatisfiedLinkError}.
 *
 * <p>Every call is a synchronous exchange with a sensor hub driver on the calling thread; the
 * device node is opened for the exchange and closed straight after. The <em>detected hub</em>
 * is {@code /dev/stm401} when that node exists, otherwise {@code /dev/kovish}. The detection
 * is cached once a node was found. Device failures surface as {@link IOException} carrying the
 * system's error text.
 *
 * <p>{@link #nativeSetIRDisabled(boolean)} and {@link #nativeSetAlternateConfig()} change the
 * IR configuration block by read-modify-write of the whole block, as do the tuning uploads
 * {@code Tuning6.nativeSetIRTuning6} and {@code Tuning7.nativeSetIRTuning7}. These four hold
 * one lock from the read of the block to its write, so two threads that use the same loaded
 * copy of the library never lose each other's change. The lock orders nothing else: two copies
 * of the library (loaded by two class loaders from two paths) and two processes are not
 * ordered by it, and there the last write wins. A driver request that hangs holds back every
 * other block update of that copy until it returns. No application code runs while the lock
 * is held: an exception is raised only once it is released.
 */
public final class SensorHub {

    private SensorHub() {
    }

    /**
     * Reads the IR configuration block from the detected hub and returns its configuration
     * version. Any version is accepted; nothing is written.
     *
     * @return the block's configuration version, 0 to 255. When the read fails the native
     *     returns 0 with the {@code IOException} pending, so a caller sees the exception
     * @throws IOException if the hub node cannot be opened or the read request fails
     */
    public static native int nativeGetIRConfigVersion() throws IOException;

    /**
     * Queries the firmware version of the detected hub ({@code /dev/stm401} if it exists,
     * else {@code /dev/kovish}).
     *
     * @return the firmware version, 0 or greater. On failure the native returns -1 with the
     *     {@code IOException} pending, so -1 never reaches a caller normally
     * @throws IOException if the node cannot be opened or the query fails; a hub in
     *     bootloader mode gives the message "Can not query firmware version while the
     *     SensorHub is in bootloader mode", any other failure the system's error text
     */
    public static native int nativeGetVersion() throws IOException;

    /**
     * Reads the state information register of the detected hub into a new object.
     *
     * @return a new {@link StateInformation} holding the hub's reply
     * @throws IOException if the hub node cannot be opened or the register read fails
     */
    public static native StateInformation nativeGetStateInformation() throws IOException;

    /**
     * Reads the LED analytics register of the detected hub into a new object.
     *
     * @return a new {@link LedAnalytics} holding the hub's reply
     * @throws IOException if the hub node cannot be opened or the register read fails
     */
    public static native LedAnalytics nativeGetLedAnalytics() throws IOException;

    /**
     * Switches IR sensing off or on: reads the IR configuration block, sets ({@code true}) or
     * clears ({@code false}) bit 0 of {@code ir_disable_flags}, and writes the whole block back.
     * Every other bit and byte goes back as read; the block is written even when the bit
     * already had the wanted value. Holds the block lock from read to write.
     *
     * @param disabled {@code true} to disable IR sensing, {@code false} to enable it
     * @return {@code true} when the block was written; a failure throws instead
     * @throws IOException if the read or the write fails; after a failed read nothing is written
     */
    public static native boolean nativeSetIRDisabled(boolean disabled) throws IOException;

    /**
     * Selects the alternate configuration: reads the IR configuration block, sets bit 0 of
     * {@code alt_config_flags}, and writes the whole block back. Every other bit and byte goes
     * back as read; the block is written even when the bit was already set. There is no native
     * that clears this bit. Holds the block lock from read to write.
     *
     * @return {@code true} when the block was written; a failure throws instead
     * @throws IOException if the read or the write fails; after a failed read nothing is written
     */
    public static native boolean nativeSetAlternateConfig() throws IOException;

    /**
     * Writes a QC configuration of 6 elements to the QC configuration register of the hub
     * behind {@code /dev/stml0xx}. Each element goes out as its 16-bit pattern, low byte first
     * (little-endian, unlike the other gesture arrays).
     *
     * @param config the 6 configuration values; the array is only read
     * @return {@code true} when the hub accepted the write; a failure throws instead
     * @throws IllegalArgumentException if the length is not 6 ("QC array size is not 6: 5");
     *     nothing is sent
     * @throws NullPointerException if {@code config} is null; nothing is sent
     * @throws IOException if {@code /dev/stml0xx} cannot be opened or the write fails
     */
    public static native boolean nativeSetQCConfig(short[] config) throws IOException;

    /**
     * Writes a chop configuration of 6 elements to the chop configuration register of the hub
     * behind {@code /dev/stml0xx}. Each element goes out as its 16-bit pattern, high byte first.
     *
     * @param config the 6 configuration values; the array is only read
     * @return {@code true} when the hub accepted the write; a failure throws instead
     * @throws IllegalArgumentException if the length is not 6 ("Chop array size is not 6: 7");
     *     nothing is sent
     * @throws NullPointerException if {@code config} is null; nothing is sent
     * @throws IOException if {@code /dev/stml0xx} cannot be opened or the write fails
     */
    public static native boolean nativeSetChopConfig(short[] config) throws IOException;

    /**
     * Queries the firmware version of the hub behind {@code /dev/stml0xx}. Never throws.
     *
     * @return the firmware version, 0 or greater; 0 when the node cannot be opened; the
     *     driver's negative result when the request fails
     */
    public static native int nativeGetSHVersion();

    /**
     * Writes a QC configuration of 11 elements to the QC configuration register of the hub
     * behind {@code /dev/stml0xx}. Each element goes out as its 16-bit pattern, high byte first.
     *
     * @param config the 11 configuration values; the array is only read
     * @return {@code true} when the hub accepted the write; a failure throws instead
     * @throws IllegalArgumentException if the length is not 11 ("QC array size is not 11: 6");
     *     nothing is sent
     * @throws NullPointerException if {@code config} is null; nothing is sent
     * @throws IOException if {@code /dev/stml0xx} cannot be opened or the write fails
     */
    public static native boolean nativeSetQCConfigWithNewVars(short[] config) throws IOException;

    /**
     * Writes a chop configuration of 6 elements to the chop L4 configuration register of the
     * hub behind {@code /dev/kovish}, whatever hub was detected. Each element goes out as its
     * 16-bit pattern, high byte first.
     *
     * @param config the 6 configuration values; the array is only read
     * @return {@code true} when the hub accepted the write; a failure throws instead
     * @throws IllegalArgumentException if the length is not 6 ("Chop array size is not 6: 0");
     *     nothing is sent
     * @throws NullPointerException if {@code config} is null; nothing is sent
     * @throws IOException if {@code /dev/kovish} cannot be opened or the write fails
     */
    public static native boolean nativeSetChopL4Config(short[] config) throws IOException;

    /**
     * Writes a lift configuration of 13 elements to the lift L4 configuration register of the
     * hub behind {@code /dev/kovish}, whatever hub was detected. Each element goes out as its
     * 16-bit pattern, high byte first.
     *
     * @param config the 13 configuration values; the array is only read
     * @return {@code true} when the hub accepted the write; a failure throws instead
     * @throws IllegalArgumentException if the length is not 13 ("Lift array size is not 13:
     *     12"); nothing is sent
     * @throws NullPointerException if {@code config} is null; nothing is sent
     * @throws IOException if {@code /dev/kovish} cannot be opened or the write fails
     */
    public static native boolean nativeSetLiftL4Config(short[] config) throws IOException;

    /**
     * LED analytics of the IR gesture sensing: a minimum and a maximum reading for the ambient
     * measurement, the TopRight LED channel (HP and LP), and the BottomLeft, BottomBoth and
     * BottomRight LED channels. Created and filled by {@link #nativeGetLedAnalytics()}.
     *
     * <p>Every reading is a 16-bit unsigned value from the hub, 0 to 65535, never negative.
     */
    public static final class LedAnalytics {

        /** Minimum ambient reading, 0 to 65535. */
        public int mAmbientMinRead;
        /** Maximum ambient reading, 0 to 65535. */
        public int mAmbientMaxRead;
        /** Minimum TopRight HP reading, 0 to 65535. */
        public int mTopRightHPMinRead;
        /** Maximum TopRight HP reading, 0 to 65535. */
        public int mTopRightHPMaxRead;
        /** Minimum TopRight LP reading, 0 to 65535. */
        public int mTopRightLPMinRead;
        /** Maximum TopRight LP reading, 0 to 65535. */
        public int mTopRightLPMaxRead;
        /** Minimum BottomLeft reading, 0 to 65535. */
        public int mBottomLeftMinRead;
        /** Maximum BottomLeft reading, 0 to 65535. */
        public int mBottomLeftMaxRead;
        /** Minimum BottomBoth reading, 0 to 65535. */
        public int mBottomBothMinRead;
        /** Maximum BottomBoth reading, 0 to 65535. */
        public int mBottomBothMaxRead;
        /** Minimum BottomRight reading, 0 to 65535. */
        public int mBottomRightMinRead;
        /** Maximum BottomRight reading, 0 to 65535. */
        public int mBottomRightMaxRead;

        /** Creates analytics with every reading 0; the library fills the fields. */
        public LedAnalytics() {
        }

        /**
         * Returns every reading by name.
         *
         * @return a text of the form {@code LedAnalytics{mAmbientMinRead=0, ...}}
         */
        @Override
        public String toString() {
            return "LedAnalytics{"
                    + "mAmbientMinRead=" + mAmbientMinRead
                    + ", mAmbientMaxRead=" + mAmbientMaxRead
                    + ", mTopRightHPMinRead=" + mTopRightHPMinRead
                    + ", mTopRightHPMaxRead=" + mTopRightHPMaxRead
                    + ", mTopRightLPMinRead=" + mTopRightLPMinRead
                    + ", mTopRightLPMaxRead=" + mTopRightLPMaxRead
                    + ", mBottomLeftMinRead=" + mBottomLeftMinRead
                    + ", mBottomLeftMaxRead=" + mBottomLeftMaxRead
                    + ", mBottomBothMinRead=" + mBottomBothMinRead
                    + ", mBottomBothMaxRead=" + mBottomBothMaxRead
                    + ", mBottomRightMinRead=" + mBottomRightMinRead
                    + ", mBottomRightMaxRead=" + mBottomRightMaxRead
                    + '}';
        }
    }

    /**
     * State information of the IR gesture sensing: a state number and five times. Created and
     * filled by {@link #nativeGetStateInformation()}.
     *
     * <p>{@code mState} is an 8-bit unsigned value, 0 to 255. The times are 32-bit values
     * from the hub taken as their bit pattern, so a value with its top bit set is negative.
     */
    public static final class StateInformation {

        /** State number, 0 to 255. */
        public int mState;
        /** Off time, 32-bit bit pattern (may be negative). */
        public int mOffTime;
        /** Idle time, 32-bit bit pattern (may be negative). */
        public int mIdleTime;
        /** On time, 32-bit bit pattern (may be negative). */
        public int mOnTime;
        /** Custom time, 32-bit bit pattern (may be negative). */
        public int mCustomTime;
        /** Custom on time, 32-bit bit pattern (may be negative). */
        public int mCustomOnTime;

        /** Creates state information with every field 0; the library fills the fields. */
        public StateInformation() {
        }

        /**
         * Returns every field by name.
         *
         * @return a text of the form {@code StateInformation{mState=0, ...}}
         */
        @Override
        public String toString() {
            return "StateInformation{"
                    + "mState=" + mState
                    + ", mOffTime=" + mOffTime
                    + ", mIdleTime=" + mIdleTime
                    + ", mOnTime=" + mOnTime
                    + ", mCustomTime=" + mCustomTime
                    + ", mCustomOnTime=" + mCustomOnTime
                    + '}';
        }
    }
}
