package com.velloran.ambrix.ir.jvmtest;

import com.velloran.ambrix.ir.tuning.Tuning6;
import com.velloran.ambrix.ir.tuning.Tuning7;
import java.lang.reflect.Field;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.function.ToIntFunction;

/**
 * The places of the 115 tuning values in the IR configuration block, written out offset by
 * offset as the block's layout tables give them, and tuning sets of both versions built from a
 * value per place.
 */
final class TuningTable {

    enum Layout { PACKED, ALIGNED }

    /** One value's place: {@code channel} is null for a global member. */
    static final class Place {
        private final int index;
        private final String channel;
        private final String member;
        private final int width;
        private final int offset;

        Place(int index, String channel, String member, int width, int offset) {
            this.index = index;
            this.channel = channel;
            this.member = member;
            this.width = width;
            this.offset = offset;
        }

        int index() {
            return index;
        }

        String channel() {
            return channel;
        }

        String member() {
            return member;
        }

        int width() {
            return width;
        }

        int offset() {
            return offset;
        }

        @Override
        public String toString() {
            return (channel == null ? "" : channel + ".") + member + "@" + offset;
        }
    }

    static final String[] CHANNELS = {"mTopRight", "mBottomLeft", "mBottomRight", "mBottomBoth"};
    static final int[] PACKED_CHANNEL_START = {10, 52, 94, 136};
    static final int[] ALIGNED_CHANNEL_START = {13, 56, 100, 144};

    /** {member, width, packed offset, aligned offset in a channel starting even, ... starting odd}. */
    private static final Object[][] LED_MEMBERS = {
        {"mAmbientSelection", 1, 0, 0, 0},
        {"mAmbientOffsetHP", 2, 1, 2, 1},
        {"mIdleEventMinimumAboveNoise", 2, 3, 4, 3},
        {"mIdleHysteresisThreshold", 2, 5, 6, 5},
        {"mPresenceEventMinimumAboveNoise", 2, 7, 8, 7},
        {"mPresenceHysteresisThreshold", 2, 9, 10, 9},
        {"mProxEventMinimumAboveNoise", 2, 11, 12, 11},
        {"mProxHysteresisThreshold", 2, 13, 14, 13},
        {"mProxObjectCloseMinimumAboveNoise", 2, 15, 16, 15},
        {"mProxHoveringMinimumAboveNoise", 2, 17, 18, 17},
        {"mProxCoveringMinimumHP", 2, 19, 20, 19},
        {"mProxCoveringMinimumLP", 2, 21, 22, 21},
        {"mProxFeatureSupport", 1, 23, 24, 23},
        {"mSwipeEventMinimumAboveNoise", 2, 24, 26, 25},
        {"mSwipeHysteresisThreshold", 2, 26, 28, 27},
        {"mSwipeCompleteLevel1MinimumAboveIdle", 2, 28, 30, 29},
        {"mSwipeCompleteLevel1Threshold", 2, 30, 32, 31},
        {"mSwipeCompleteLevel2MinimumAboveIdle", 2, 32, 34, 33},
        {"mSwipeCompleteLevel2Threshold", 2, 34, 36, 35},
        {"mSwipeCompleteLevel3MinimumAboveIdle", 2, 36, 38, 37},
        {"mSwipeCompleteLevel3Threshold", 2, 38, 40, 39},
        {"mSwipeReadingHighThreshold", 2, 40, 42, 41},
    };

    /** {member, width, packed block offset, aligned block offset}. */
    private static final Object[][] GLOBAL_MEMBERS = {
        {"mIdleCount", 2, 178, 188},
        {"mIdleEventCount", 1, 180, 190},
        {"mNoiseMinimum", 2, 181, 192},
        {"mNoisePadding", 1, 183, 194},
        {"mNoisePeriod", 1, 184, 195},
        {"mObjectValidDelay", 1, 185, 196},
        {"mProxCoverCount", 1, 186, 197},
        {"mProxEventCount", 1, 187, 198},
        {"mProxHoverCount", 1, 188, 199},
        {"mPresenceEventCount", 1, 189, 200},
        {"mSwipeCount", 1, 190, 201},
        {"mSwipeEventCount", 1, 191, 202},
        {"mSwipeHighThreshold", 2, 192, 204},
        {"mSwipeFastLevel1Threshold", 1, 194, 206},
        {"mSwipeFastLevel2Threshold", 1, 195, 207},
        {"mSwipeIsEqualLevel1Threshold", 1, 196, 208},
        {"mSwipeIsEqualLevel2Threshold", 1, 197, 209},
        {"mSwipeIsEqualLevel3Threshold", 1, 198, 210},
        {"mMotionScaleShift", 1, 199, 211},
        {"mSwipeHighLevel1Multiplier", 1, 200, 212},
        {"mSwipeHighLevel2Multiplier", 1, 201, 213},
        {"mAmbientMinReading", 2, 202, 214},
        {"mAmbientMaxReading", 2, 204, 216},
        {"mSwipeIgnoreCount", 1, 206, 218},
        {"mSwipeVerticalPrefDelta", 2, 207, 220},
        {"mSwipeVerticalIgnoreDelta", 2, 209, 222},
        {"mSwipeVerticalIgnoreCount", 1, 211, 224},
    };

    private TuningTable() {
    }

    /** The 115 places of a layout, in the order the values are read. */
    static List<Place> places(Layout layout) {
        List<Place> places = new ArrayList<>();
        for (int c = 0; c < CHANNELS.length; c++) {
            int start = layout == Layout.PACKED ? PACKED_CHANNEL_START[c] : ALIGNED_CHANNEL_START[c];
            int column = layout == Layout.PACKED ? 2 : start % 2 == 0 ? 3 : 4;
            for (Object[] row : LED_MEMBERS) {
                places.add(new Place(places.size(), CHANNELS[c], (String) row[0], (int) row[1],
                        start + (int) row[column]));
            }
        }
        for (Object[] row : GLOBAL_MEMBERS) {
            places.add(new Place(places.size(), null, (String) row[0], (int) row[1],
                    (int) row[layout == Layout.PACKED ? 2 : 3]));
        }
        return Collections.unmodifiableList(places);
    }

    /** The place of one member in a layout; {@code channel} null for a global member. */
    static Place place(Layout layout, String channel, String member) {
        for (Place p : places(layout)) {
            if (p.member().equals(member) && (channel == null ? p.channel() == null : channel.equals(p.channel()))) {
                return p;
            }
        }
        throw new IllegalArgumentException("no member " + channel + "." + member);
    }

    /** The layout of a version's upload on the hub of this JVM. */
    static Layout layoutOf(int version) {
        return version == 7 && Hub.kind() != 1 ? Layout.ALIGNED : Layout.PACKED;
    }

    /**
     * A complete tuning set of {@code version} (6 or 7) whose members hold {@code value} of their
     * place; the places are those of the packed layout, which numbers them as every layout does.
     */
    static Object parameters(int version, ToIntFunction<Place> value) {
        Object parameters = version == 6 ? new Tuning6.IRTuningParameters() : new Tuning7.IRTuningParameters();
        try {
            for (Place p : places(Layout.PACKED)) {
                Object owner = p.channel() == null ? parameters : field(parameters, p.channel()).get(parameters);
                field(owner, p.member()).setInt(owner, value.applyAsInt(p));
            }
        } catch (ReflectiveOperationException e) {
            throw new AssertionError("tuning class does not match the documented members", e);
        }
        return parameters;
    }

    /** Sets one channel of a tuning set of either version to null. */
    static void clearChannel(Object parameters, String channel) {
        try {
            field(parameters, channel).set(parameters, null);
        } catch (ReflectiveOperationException e) {
            throw new AssertionError("no channel " + channel, e);
        }
    }

    /** Calls the upload of the version the tuning set belongs to ({@code version} picks it for null). */
    static boolean upload(int version, Object parameters) throws Exception {
        return version == 6
                ? Tuning6.nativeSetIRTuning6((Tuning6.IRTuningParameters) parameters)
                : Tuning7.nativeSetIRTuning7((Tuning7.IRTuningParameters) parameters);
    }

    /**
     * The block expected back: {@code read} with each value's low byte, and for a 2-byte place
     * its next byte, little-endian at the place's offset in {@code layout}.
     */
    static byte[] placed(byte[] read, Layout layout, ToIntFunction<Place> value) {
        byte[] block = read.clone();
        for (Place p : places(layout)) {
            int v = value.applyAsInt(p);
            block[p.offset()] = (byte) v;
            if (p.width() == 2) {
                block[p.offset() + 1] = (byte) (v >>> 8);
            }
        }
        return block;
    }

    private static Field field(Object owner, String name) throws NoSuchFieldException {
        return owner.getClass().getField(name);
    }
}
