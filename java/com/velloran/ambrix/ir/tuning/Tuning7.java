package com.velloran.ambrix.ir.tuning;

import java.io.IOException;

/**
 * Upload of a version 7 IR gesture tuning set into the IR configuration block on the detected
 * sensor hub ({@code /dev/stm401} if it exists, else {@code /dev/kovish}).
 *
 * <p>The layout of the version 7 tuning area depends on the detected hub: on
 * {@code /dev/stm401} it is packed into bytes 10 to 211; on any other hub it is aligned (every
 * 16-bit value at an even offset) in bytes 13 to 224, and the gap bytes go back as read. Each
 * value is stored as its low 8 or 16 bits (16-bit values little-endian), with no range check:
 * -1 becomes 0xFF or 0xFF 0xFF.
 *
 * <p>The native is bound when the application loads {@code libambrix_irservice_stm}; this
 * class does not load it.
 */
public final class Tuning7 {

    private Tuning7() {
    }

    /**
     * Uploads a version 7 tuning set. Reads the IR configuration block, requires its version to
     * be 7, overwrites the tuning area with the four LED channels (TopRight, BottomLeft,
     * BottomRight, BottomBoth) and the global values of {@code params}, and writes the whole
     * block back; the header and every byte outside the tuning area go back as read.
     *
     * <p>Holds the block lock from the read to the write, shared with
     * {@link com.velloran.ambrix.ir.SensorHub#nativeSetIRDisabled(boolean)},
     * {@link com.velloran.ambrix.ir.SensorHub#nativeSetAlternateConfig()} and the other
     * version's upload, so two threads that use this loaded copy of the library never lose each
     * other's change. It does not order another copy of the library (a second class loader) or
     * another process, and a driver request that hangs holds back the other updates meanwhile.
     * Its exception is raised once the lock is released, so its constructor may call back.
     *
     * @param params the tuning set; it and its four channels must not be null
     * @return {@code true} when the block was written; a failure throws instead
     * @throws IOException if the hub node cannot be opened or the read or the write fails
     * @throws Tuning.VersionNotFoundException if the block has version 6
     *     ("found version: 6, expected : 7"); nothing is written
     * @throws IllegalArgumentException if the block's version is neither 6 nor 7
     *     ("found version: N, expected: 6 to 7"); nothing is written
     * @throws NullPointerException if {@code params} or one of its channels is null; nothing is
     *     written
     */
    public static native boolean nativeSetIRTuning7(Tuning7.IRTuningParameters params)
            throws IOException, Tuning.VersionNotFoundException;

    /**
     * Tuning values of one LED channel, version 7. {@code mAmbientSelection} and
     * {@code mProxFeatureSupport} are stored as 8 bits, the others as 16 bits.
     */
    public static class IRLEDTuningParameters {

        /** Ambient selection; stored as its low 8 bits. */
        public int mAmbientSelection;
        /** Ambient offset, HP; stored as its low 16 bits. */
        public int mAmbientOffsetHP;
        /** Idle event minimum above noise; stored as its low 16 bits. */
        public int mIdleEventMinimumAboveNoise;
        /** Idle hysteresis threshold; stored as its low 16 bits. */
        public int mIdleHysteresisThreshold;
        /** Presence event minimum above noise; stored as its low 16 bits. */
        public int mPresenceEventMinimumAboveNoise;
        /** Presence hysteresis threshold; stored as its low 16 bits. */
        public int mPresenceHysteresisThreshold;
        /** Proximity event minimum above noise; stored as its low 16 bits. */
        public int mProxEventMinimumAboveNoise;
        /** Proximity hysteresis threshold; stored as its low 16 bits. */
        public int mProxHysteresisThreshold;
        /** Proximity object-close minimum above noise; stored as its low 16 bits. */
        public int mProxObjectCloseMinimumAboveNoise;
        /** Proximity hovering minimum above noise; stored as its low 16 bits. */
        public int mProxHoveringMinimumAboveNoise;
        /** Proximity covering minimum, HP; stored as its low 16 bits. */
        public int mProxCoveringMinimumHP;
        /** Proximity covering minimum, LP; stored as its low 16 bits. */
        public int mProxCoveringMinimumLP;
        /** Proximity feature support; stored as its low 8 bits. */
        public int mProxFeatureSupport;
        /** Swipe event minimum above noise; stored as its low 16 bits. */
        public int mSwipeEventMinimumAboveNoise;
        /** Swipe hysteresis threshold; stored as its low 16 bits. */
        public int mSwipeHysteresisThreshold;
        /** Swipe complete level 1 minimum above idle; stored as its low 16 bits. */
        public int mSwipeCompleteLevel1MinimumAboveIdle;
        /** Swipe complete level 1 threshold; stored as its low 16 bits. */
        public int mSwipeCompleteLevel1Threshold;
        /** Swipe complete level 2 minimum above idle; stored as its low 16 bits. */
        public int mSwipeCompleteLevel2MinimumAboveIdle;
        /** Swipe complete level 2 threshold; stored as its low 16 bits. */
        public int mSwipeCompleteLevel2Threshold;
        /** Swipe complete level 3 minimum above idle; stored as its low 16 bits. */
        public int mSwipeCompleteLevel3MinimumAboveIdle;
        /** Swipe complete level 3 threshold; stored as its low 16 bits. */
        public int mSwipeCompleteLevel3Threshold;
        /** Swipe reading high threshold; stored as its low 16 bits. */
        public int mSwipeReadingHighThreshold;

        /** Creates a channel with every value 0. */
        public IRLEDTuningParameters() {
        }

        /**
         * Returns every value by name.
         *
         * @return a text of the form {@code IRLEDTuningParameters{mAmbientSelection=0, ...}}
         */
        @Override
        public String toString() {
            return "IRLEDTuningParameters{"
                + "mAmbientSelection=" + mAmbientSelection
                + ", mAmbientOffsetHP=" + mAmbientOffsetHP
                + ", mIdleEventMinimumAboveNoise=" + mIdleEventMinimumAboveNoise
                + ", mIdleHysteresisThreshold=" + mIdleHysteresisThreshold
                + ", mPresenceEventMinimumAboveNoise=" + mPresenceEventMinimumAboveNoise
                + ", mPresenceHysteresisThreshold=" + mPresenceHysteresisThreshold
                + ", mProxEventMinimumAboveNoise=" + mProxEventMinimumAboveNoise
                + ", mProxHysteresisThreshold=" + mProxHysteresisThreshold
                + ", mProxObjectCloseMinimumAboveNoise=" + mProxObjectCloseMinimumAboveNoise
                + ", mProxHoveringMinimumAboveNoise=" + mProxHoveringMinimumAboveNoise
                + ", mProxCoveringMinimumHP=" + mProxCoveringMinimumHP
                + ", mProxCoveringMinimumLP=" + mProxCoveringMinimumLP
                + ", mProxFeatureSupport=" + mProxFeatureSupport
                + ", mSwipeEventMinimumAboveNoise=" + mSwipeEventMinimumAboveNoise
                + ", mSwipeHysteresisThreshold=" + mSwipeHysteresisThreshold
                + ", mSwipeCompleteLevel1MinimumAboveIdle=" + mSwipeCompleteLevel1MinimumAboveIdle
                + ", mSwipeCompleteLevel1Threshold=" + mSwipeCompleteLevel1Threshold
                + ", mSwipeCompleteLevel2MinimumAboveIdle=" + mSwipeCompleteLevel2MinimumAboveIdle
                + ", mSwipeCompleteLevel2Threshold=" + mSwipeCompleteLevel2Threshold
                + ", mSwipeCompleteLevel3MinimumAboveIdle=" + mSwipeCompleteLevel3MinimumAboveIdle
                + ", mSwipeCompleteLevel3Threshold=" + mSwipeCompleteLevel3Threshold
                + ", mSwipeReadingHighThreshold=" + mSwipeReadingHighThreshold
                + '}';
        }
    }

    /**
     * A whole version 7 tuning set: four LED channels and 27 global values.
     */
    public static class IRTuningParameters {

        /** TopRight LED channel; must not be null when uploaded. */
        public IRLEDTuningParameters mTopRight;
        /** BottomLeft LED channel; must not be null when uploaded. */
        public IRLEDTuningParameters mBottomLeft;
        /** BottomRight LED channel; must not be null when uploaded. */
        public IRLEDTuningParameters mBottomRight;
        /** BottomBoth LED channel; must not be null when uploaded. */
        public IRLEDTuningParameters mBottomBoth;

        /** Idle count; stored as its low 16 bits. */
        public int mIdleCount;
        /** Idle event count; stored as its low 8 bits. */
        public int mIdleEventCount;
        /** Noise minimum; stored as its low 16 bits. */
        public int mNoiseMinimum;
        /** Noise padding; stored as its low 8 bits. */
        public int mNoisePadding;
        /** Noise period; stored as its low 8 bits. */
        public int mNoisePeriod;
        /** Object valid delay; stored as its low 8 bits. */
        public int mObjectValidDelay;
        /** Proximity cover count; stored as its low 8 bits. */
        public int mProxCoverCount;
        /** Proximity event count; stored as its low 8 bits. */
        public int mProxEventCount;
        /** Proximity hover count; stored as its low 8 bits. */
        public int mProxHoverCount;
        /** Presence event count; stored as its low 8 bits. */
        public int mPresenceEventCount;
        /** Swipe count; stored as its low 8 bits. */
        public int mSwipeCount;
        /** Swipe event count; stored as its low 8 bits. */
        public int mSwipeEventCount;
        /** Swipe high threshold; stored as its low 16 bits. */
        public int mSwipeHighThreshold;
        /** Swipe fast level 1 threshold; stored as its low 8 bits. */
        public int mSwipeFastLevel1Threshold;
        /** Swipe fast level 2 threshold; stored as its low 8 bits. */
        public int mSwipeFastLevel2Threshold;
        /** Swipe is-equal level 1 threshold; stored as its low 8 bits. */
        public int mSwipeIsEqualLevel1Threshold;
        /** Swipe is-equal level 2 threshold; stored as its low 8 bits. */
        public int mSwipeIsEqualLevel2Threshold;
        /** Swipe is-equal level 3 threshold; stored as its low 8 bits. */
        public int mSwipeIsEqualLevel3Threshold;
        /** Motion scale shift; stored as its low 8 bits. */
        public int mMotionScaleShift;
        /** Swipe high level 1 multiplier; stored as its low 8 bits. */
        public int mSwipeHighLevel1Multiplier;
        /** Swipe high level 2 multiplier; stored as its low 8 bits. */
        public int mSwipeHighLevel2Multiplier;
        /** Ambient minimum reading; stored as its low 16 bits. */
        public int mAmbientMinReading;
        /** Ambient maximum reading; stored as its low 16 bits. */
        public int mAmbientMaxReading;
        /** Swipe ignore count; stored as its low 8 bits. */
        public int mSwipeIgnoreCount;
        /** Swipe vertical preference delta; stored as its low 16 bits. */
        public int mSwipeVerticalPrefDelta;
        /** Swipe vertical ignore delta; stored as its low 16 bits. */
        public int mSwipeVerticalIgnoreDelta;
        /** Swipe vertical ignore count; stored as its low 8 bits. */
        public int mSwipeVerticalIgnoreCount;

        /** Creates a complete set: four new channels and every value 0. */
        public IRTuningParameters() {
            mTopRight = new IRLEDTuningParameters();
            mBottomLeft = new IRLEDTuningParameters();
            mBottomRight = new IRLEDTuningParameters();
            mBottomBoth = new IRLEDTuningParameters();
        }

        /**
         * Returns the four channels and every global value by name.
         *
         * @return a text of the form {@code IRTuningParameters{mTopRight=..., ...}}
         */
        @Override
        public String toString() {
            return "IRTuningParameters{"
                + "mTopRight=" + mTopRight
                + ", mBottomLeft=" + mBottomLeft
                + ", mBottomRight=" + mBottomRight
                + ", mBottomBoth=" + mBottomBoth
                + ", mIdleCount=" + mIdleCount
                + ", mIdleEventCount=" + mIdleEventCount
                + ", mNoiseMinimum=" + mNoiseMinimum
                + ", mNoisePadding=" + mNoisePadding
                + ", mNoisePeriod=" + mNoisePeriod
                + ", mObjectValidDelay=" + mObjectValidDelay
                + ", mProxCoverCount=" + mProxCoverCount
                + ", mProxEventCount=" + mProxEventCount
                + ", mProxHoverCount=" + mProxHoverCount
                + ", mPresenceEventCount=" + mPresenceEventCount
                + ", mSwipeCount=" + mSwipeCount
                + ", mSwipeEventCount=" + mSwipeEventCount
                + ", mSwipeHighThreshold=" + mSwipeHighThreshold
                + ", mSwipeFastLevel1Threshold=" + mSwipeFastLevel1Threshold
                + ", mSwipeFastLevel2Threshold=" + mSwipeFastLevel2Threshold
                + ", mSwipeIsEqualLevel1Threshold=" + mSwipeIsEqualLevel1Threshold
                + ", mSwipeIsEqualLevel2Threshold=" + mSwipeIsEqualLevel2Threshold
                + ", mSwipeIsEqualLevel3Threshold=" + mSwipeIsEqualLevel3Threshold
                + ", mMotionScaleShift=" + mMotionScaleShift
                + ", mSwipeHighLevel1Multiplier=" + mSwipeHighLevel1Multiplier
                + ", mSwipeHighLevel2Multiplier=" + mSwipeHighLevel2Multiplier
                + ", mAmbientMinReading=" + mAmbientMinReading
                + ", mAmbientMaxReading=" + mAmbientMaxReading
                + ", mSwipeIgnoreCount=" + mSwipeIgnoreCount
                + ", mSwipeVerticalPrefDelta=" + mSwipeVerticalPrefDelta
                + ", mSwipeVerticalIgnoreDelta=" + mSwipeVerticalIgnoreDelta
                + ", mSwipeVerticalIgnoreCount=" + mSwipeVerticalIgnoreCount
                + '}';
        }
    }
}
