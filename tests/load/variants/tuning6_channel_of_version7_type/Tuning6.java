package com.velloran.ambrix.ir.tuning;

/**
 * Only the nested IRTuningParameters is taken from here: its mTopRight has the version 7 LED
 * class as its type; every other member is as the library expects.
 */
public final class Tuning6 {

    private Tuning6() {
    }

    /** Stands in for the real class while compiling; not taken. */
    public static class IRLEDTuningParameters {
    }

    public static class IRTuningParameters {
        public Tuning7.IRLEDTuningParameters mTopRight;
        public IRLEDTuningParameters mBottomLeft;
        public IRLEDTuningParameters mBottomRight;
        public IRLEDTuningParameters mBottomBoth;
        public int mIdleCount;
        public int mIdleEventCount;
        public int mNoiseMinimum;
        public int mNoisePadding;
        public int mNoisePeriod;
        public int mObjectValidDelay;
        public int mProxCoverCount;
        public int mProxEventCount;
        public int mProxHoverCount;
        public int mPresenceEventCount;
        public int mSwipeCount;
        public int mSwipeEventCount;
        public int mSwipeHighThreshold;
        public int mSwipeFastLevel1Threshold;
        public int mSwipeFastLevel2Threshold;
        public int mSwipeIsEqualLevel1Threshold;
        public int mSwipeIsEqualLevel2Threshold;
        public int mSwipeIsEqualLevel3Threshold;
        public int mMotionScaleShift;
        public int mSwipeHighLevel1Multiplier;
        public int mSwipeHighLevel2Multiplier;
        public int mAmbientMinReading;
        public int mAmbientMaxReading;
        public int mSwipeIgnoreCount;
        public int mSwipeVerticalPrefDelta;
        public int mSwipeVerticalIgnoreDelta;
        public int mSwipeVerticalIgnoreCount;

        public IRTuningParameters() {
        }
    }
}
