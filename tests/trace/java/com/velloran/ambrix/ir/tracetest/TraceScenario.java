package com.velloran.ambrix.ir.tracetest;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;
import com.velloran.ambrix.ir.tuning.Tuning6;
import com.velloran.ambrix.ir.tuning.Tuning7;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.util.Arrays;
import java.util.Comparator;
import java.util.concurrent.Callable;

/**
 * A scenario of every native against the simulated hub, faults included, printed one call per line:
 * what it returned or which exception it raised with which text. Recorded, and then replayed from
 * its trace in another JVM, it must print the same lines.
 *
 * <p>The faults are set through the simulated hub; under replay those settings change nothing and
 * the trace alone gives the answers.
 */
public final class TraceScenario {

    private static final int GET_VERSION = 0x80014d16;

    private TraceScenario() {
    }

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("ambrix.library"));
        SimulatedHub.reset();
        Node hub = detectedNode();

        call("nativeGetVersion", SensorHub::nativeGetVersion);
        call("nativeGetSHVersion", SensorHub::nativeGetSHVersion);
        call("nativeGetIRConfigVersion", SensorHub::nativeGetIRConfigVersion);
        call("nativeSetIRDisabled(true)", () -> SensorHub.nativeSetIRDisabled(true));
        call("nativeSetAlternateConfig", SensorHub::nativeSetAlternateConfig);
        call("nativeSetIRTuning7", () -> Tuning7.nativeSetIRTuning7(tuning7(100)));
        call("nativeSetIRTuning6 on a version 7 block", () -> Tuning6.nativeSetIRTuning6(tuning6(200)));
        byte[] version6 = new byte[SimulatedHub.BLOCK_SIZE];
        version6[1] = 6;
        SimulatedHub.setBlock(hub, version6);
        call("nativeSetIRTuning6", () -> Tuning6.nativeSetIRTuning6(tuning6(300)));
        call("nativeGetIRConfigVersion", SensorHub::nativeGetIRConfigVersion);

        SimulatedHub.setRegister(hub, 0x50, counting(24, 1));
        SimulatedHub.setRegister(hub, 0x11, counting(21, 7));
        call("nativeGetLedAnalytics", SensorHub::nativeGetLedAnalytics);
        call("nativeGetStateInformation", SensorHub::nativeGetStateInformation);

        call("nativeSetQCConfig", () -> SensorHub.nativeSetQCConfig(shorts(6, 0x0102)));
        call("nativeSetChopConfig", () -> SensorHub.nativeSetChopConfig(shorts(6, -2)));
        call("nativeSetQCConfigWithNewVars", () -> SensorHub.nativeSetQCConfigWithNewVars(shorts(11, 3)));
        call("nativeSetChopL4Config", () -> SensorHub.nativeSetChopL4Config(shorts(6, 0x7fff)));
        call("nativeSetLiftL4Config", () -> SensorHub.nativeSetLiftL4Config(shorts(13, 1)));
        call("nativeSetLiftL4Config, 12 values", () -> SensorHub.nativeSetLiftL4Config(shorts(12, 1)));

        SimulatedHub.failOpen(hub, SimulatedHub.EACCES);
        call("nativeGetVersion, open fails", SensorHub::nativeGetVersion);
        call("nativeSetIRDisabled(false), open fails", () -> SensorHub.nativeSetIRDisabled(false));
        SimulatedHub.failOpen(hub, 0);

        SimulatedHub.failRequest(hub, 0, SimulatedHub.EIO);
        call("nativeGetIRConfigVersion, request fails", SensorHub::nativeGetIRConfigVersion);
        call("nativeGetLedAnalytics, request fails", SensorHub::nativeGetLedAnalytics);
        SimulatedHub.failRequest(hub, 0, 0);

        SimulatedHub.setResult(hub, 0, 5);
        call("nativeSetAlternateConfig, odd result", SensorHub::nativeSetAlternateConfig);
        call("nativeGetVersion, odd result", SensorHub::nativeGetVersion);
        SimulatedHub.clearResult(hub, 0);
        SimulatedHub.setResult(Node.STML0XX, GET_VERSION, -7);
        call("nativeGetSHVersion, odd result", SensorHub::nativeGetSHVersion);
        SimulatedHub.clearResult(Node.STML0XX, GET_VERSION);

        SimulatedHub.setBootloader(hub, true);
        SimulatedHub.setBootloader(Node.STML0XX, true);
        call("nativeGetVersion, bootloader", SensorHub::nativeGetVersion);
        call("nativeGetSHVersion, bootloader", SensorHub::nativeGetSHVersion);
        SimulatedHub.setBootloader(hub, false);
        SimulatedHub.setBootloader(Node.STML0XX, false);

        SimulatedHub.setPresent(Node.STML0XX, false);
        call("nativeGetSHVersion, no node", SensorHub::nativeGetSHVersion);
        call("nativeSetQCConfig, no node", () -> SensorHub.nativeSetQCConfig(shorts(6, 1)));
    }

    /** The node the detected hub answers on, as the simulated hub starts. */
    static Node detectedNode() {
        String nodes = System.getenv("AMBRIX_SIM_NODES");
        return nodes != null && nodes.contains("stm401") ? Node.STM401 : Node.KOVISH;
    }

    static void call(String what, Callable<?> call) {
        String outcome;
        try {
            outcome = "returned " + call.call();
        } catch (Exception e) {
            outcome = "threw " + e.getClass().getName() + ": " + e.getMessage();
        }
        System.out.println(what + ": " + outcome);
    }

    private static short[] shorts(int count, int first) {
        short[] values = new short[count];
        for (int i = 0; i < count; i++) {
            values[i] = (short) (first + i);
        }
        return values;
    }

    static byte[] counting(int length, int first) {
        byte[] bytes = new byte[length];
        for (int i = 0; i < length; i++) {
            bytes[i] = (byte) (first + 3 * i);
        }
        return bytes;
    }

    private static Tuning6.IRTuningParameters tuning6(int seed) throws IllegalAccessException {
        Tuning6.IRTuningParameters params = new Tuning6.IRTuningParameters();
        params.mTopRight = new Tuning6.IRLEDTuningParameters();
        params.mBottomLeft = new Tuning6.IRLEDTuningParameters();
        params.mBottomRight = new Tuning6.IRLEDTuningParameters();
        params.mBottomBoth = new Tuning6.IRLEDTuningParameters();
        fill(params, seed);
        return params;
    }

    private static Tuning7.IRTuningParameters tuning7(int seed) throws IllegalAccessException {
        Tuning7.IRTuningParameters params = new Tuning7.IRTuningParameters();
        fill(params, seed);
        return params;
    }

    /** Every int member, nested channels included, gets a value of its own, in the order of their names. */
    private static int fill(Object target, int next) throws IllegalAccessException {
        Field[] fields = target.getClass().getFields();
        Arrays.sort(fields, Comparator.comparing(Field::getName));
        for (Field field : fields) {
            if (Modifier.isStatic(field.getModifiers())) {
                continue;
            }
            if (field.getType() == int.class) {
                field.setInt(target, next++);
            } else if (!field.getType().isPrimitive() && field.get(target) != null) {
                next = fill(field.get(target), next);
            }
        }
        return next;
    }
}
