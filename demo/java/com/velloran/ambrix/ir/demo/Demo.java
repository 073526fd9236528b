package com.velloran.ambrix.ir.demo;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Exchange;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import com.velloran.ambrix.ir.tuning.Tuning7;

/**
 * A tour of the IR service library against the simulated sensor hub: what an
 * application calls, and what reached the hub.
 *
 * <p>Run with the simulated hub preloaded and the library's path in the
 * system property {@code ambrix.library}. The argument {@code stm401} puts
 * the hub behind {@code /dev/stm401}; by default it is behind
 * {@code /dev/kovish}.
 */
public final class Demo {

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("ambrix.library"));

        boolean stm401 = args.length > 0 && args[0].equals("stm401");
        // The library detects the hub once, at its first request.
        SimulatedHub.setPresent(Node.STM401, stm401);
        SimulatedHub.setPresent(Node.KOVISH, true);
        SimulatedHub.setPresent(Node.STML0XX, true);

        Node hub = stm401 ? Node.STM401 : Node.KOVISH;
        section("The hub");
        System.out.println("detected hub:        " + hub.path());
        System.out.println("firmware version:    " + SensorHub.nativeGetVersion());
        System.out.println("stml0xx version:     " + SensorHub.nativeGetSHVersion());
        System.out.println("IR config version:   " + SensorHub.nativeGetIRConfigVersion());

        section("Upload a version 7 tuning set");
        byte[] before = SimulatedHub.block(hub);
        Tuning7.IRTuningParameters tuning = sampleTuning();
        System.out.println("nativeSetIRTuning7:  " + Tuning7.nativeSetIRTuning7(tuning));
        printChangedBytes(before, SimulatedHub.block(hub));

        section("Switch IR sensing off and on, select the alternate configuration");
        SimulatedHub.clearLog();
        System.out.println("disable:             " + SensorHub.nativeSetIRDisabled(true));
        System.out.println("  ir_disable_flags = " + flagWord(SimulatedHub.block(hub), 2));
        System.out.println("enable:              " + SensorHub.nativeSetIRDisabled(false));
        System.out.println("  ir_disable_flags = " + flagWord(SimulatedHub.block(hub), 2));
        System.out.println("alternate config:    " + SensorHub.nativeSetAlternateConfig());
        System.out.println("  alt_config_flags = " + flagWord(SimulatedHub.block(hub), 6));

        section("Diagnostics");
        SimulatedHub.setRegister(hub, 0x50, new byte[] {
            0x01, 0x00, 0x0f, (byte) 0xa0, 0x00, 0x40, 0x02, 0x00, 0x00, 0x20, 0x01, 0x10,
            0x00, 0x30, 0x01, (byte) 0x80, 0x00, 0x28, 0x01, 0x40, 0x00, 0x38, 0x01, 0x60});
        SimulatedHub.setRegister(hub, 0x11, new byte[] {
            0x02, 0x00, 0x00, 0x01, 0x2c, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x0b, (byte) 0xb8,
            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
        System.out.println(SensorHub.nativeGetLedAnalytics());
        System.out.println(SensorHub.nativeGetStateInformation());

        section("Gesture configuration");
        SimulatedHub.clearLog();
        short[] lift = new short[13];
        for (int i = 0; i < lift.length; i++) {
            lift[i] = (short) (100 * (i + 1));
        }
        System.out.println("nativeSetLiftL4Config: " + SensorHub.nativeSetLiftL4Config(lift));
        System.out.println("nativeSetQCConfig:     "
                + SensorHub.nativeSetQCConfig(new short[] {0x0102, 1, 2, 3, 4, -1}));
        try {
            SensorHub.nativeSetChopConfig(new short[5]);
        } catch (IllegalArgumentException refused) {
            System.out.println("nativeSetChopConfig refused: " + refused.getMessage());
        }

        section("What reached the hub");
        for (Exchange exchange : SimulatedHub.log()) {
            System.out.println(exchange);
        }
    }

    private static Tuning7.IRTuningParameters sampleTuning() {
        Tuning7.IRTuningParameters tuning = new Tuning7.IRTuningParameters();
        Tuning7.IRLEDTuningParameters[] channels = {
            tuning.mTopRight, tuning.mBottomLeft, tuning.mBottomRight, tuning.mBottomBoth};
        for (int c = 0; c < channels.length; c++) {
            channels[c].mAmbientSelection = c;
            channels[c].mAmbientOffsetHP = 0x100 + c;
            channels[c].mProxFeatureSupport = 1;
            channels[c].mSwipeReadingHighThreshold = 4000;
        }
        tuning.mIdleCount = 500;
        tuning.mNoiseMinimum = 0x1234;
        tuning.mSwipeCount = 3;
        tuning.mAmbientMaxReading = 60000;
        return tuning;
    }

    private static void printChangedBytes(byte[] before, byte[] after) {
        StringBuilder changed = new StringBuilder();
        int count = 0;
        for (int i = 0; i < after.length; i++) {
            if (before[i] != after[i]) {
                changed.append(String.format("  byte %3d: %02x -> %02x%n", i, before[i], after[i]));
                count++;
            }
        }
        System.out.print(changed);
        System.out.println(count + " bytes of the block changed");
    }

    private static String flagWord(byte[] block, int offset) {
        int word = (block[offset] & 0xff) | (block[offset + 1] & 0xff) << 8
                | (block[offset + 2] & 0xff) << 16 | (block[offset + 3] & 0xff) << 24;
        return String.format("0x%08x", word);
    }

    private static void section(String title) {
        System.out.println();
        System.out.println("== " + title);
    }

    private Demo() {}
}
