package com.velloran.ambrix.ir;

/** Only the nested LedAnalytics is taken from here: it lacks its last field, mBottomRightMaxRead. */
public final class SensorHub {

    private SensorHub() {
    }

    public static final class LedAnalytics {
        public int mAmbientMinRead;
        public int mAmbientMaxRead;
        public int mTopRightHPMinRead;
        public int mTopRightHPMaxRead;
        public int mTopRightLPMinRead;
        public int mTopRightLPMaxRead;
        public int mBottomLeftMinRead;
        public int mBottomLeftMaxRead;
        public int mBottomBothMinRead;
        public int mBottomBothMaxRead;
        public int mBottomRightMinRead;

        public LedAnalytics() {
        }
    }
}
