package com.velloran.ambrix.ir.loadtest;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.tuning.Tuning6;
import com.velloran.ambrix.ir.tuning.Tuning7;
import java.util.LinkedHashMap;
import java.util.Map;

/**
 * Loads the library from the path in the system property {@code ambrix.library}, then tells
 * for each of the 14 natives whether the load bound it.
 *
 * <p>Prints "probe: library loaded" once {@code System.load} has returned, then one line per
 * native, "registered NAME" or "unregistered NAME": a call that ends in
 * {@link UnsatisfiedLinkError} found no binding, any other outcome means the native ran. The
 * calls are harmless: empty arrays and null objects, which the natives refuse before reaching a
 * hub, and reads or writes of the simulated hub's state.
 *
 * <p>With the argument {@code tuning7-on-version6-block} it then uploads a version 7 tuning set
 * to a version 6 block and prints the class and message of what the upload threw, and how many
 * block writes reached the hub. With {@code version-of-detected-hub} it prints the firmware
 * version that {@code nativeGetVersion} returned and the node that answered.
 */
public final class LoadProbe {

    private interface Call {
        Object run() throws Exception;
    }

    private LoadProbe() {
    }

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("ambrix.library"));
        System.out.println("probe: library loaded");

        // Lambdas, not method references: a method reference resolves the classes of the
        // native's signature when it is created, and some class sets lack one of them.
        Map<String, Call> natives = new LinkedHashMap<>();
        natives.put("nativeGetIRConfigVersion", () -> SensorHub.nativeGetIRConfigVersion());
        natives.put("nativeGetVersion", () -> SensorHub.nativeGetVersion());
        natives.put("nativeGetStateInformation", () -> SensorHub.nativeGetStateInformation());
        natives.put("nativeGetLedAnalytics", () -> SensorHub.nativeGetLedAnalytics());
        natives.put("nativeSetIRDisabled", () -> SensorHub.nativeSetIRDisabled(false));
        natives.put("nativeSetAlternateConfig", () -> SensorHub.nativeSetAlternateConfig());
        natives.put("nativeSetIRTuning6", () -> Tuning6.nativeSetIRTuning6(null));
        natives.put("nativeSetIRTuning7", () -> Tuning7.nativeSetIRTuning7(null));
        natives.put("nativeSetQCConfig", () -> SensorHub.nativeSetQCConfig(new short[0]));
        natives.put("nativeSetChopConfig", () -> SensorHub.nativeSetChopConfig(new short[0]));
        natives.put("nativeGetSHVersion", () -> SensorHub.nativeGetSHVersion());
        natives.put("nativeSetQCConfigWithNewVars", () -> SensorHub.nativeSetQCConfigWithNewVars(new short[0]));
        natives.put("nativeSetChopL4Config", () -> SensorHub.nativeSetChopL4Config(new short[0]));
        natives.put("nativeSetLiftL4Config", () -> SensorHub.nativeSetLiftL4Config(new short[0]));
        for (Map.Entry<String, Call> entry : natives.entrySet()) {
            System.out.println((bound(entry.getValue()) ? "registered " : "unregistered ") + entry.getKey());
        }

        for (String mode : args) {
            switch (mode) {
                case "tuning7-on-version6-block":
                    uploadTuning7OnVersion6Block();
                    break;
                case "version-of-detected-hub":
                    versionOfDetectedHub();
                    break;
                default:
                    throw new IllegalArgumentException("unknown probe mode: " + mode);
            }
        }
    }

    private static boolean bound(Call call) {
        try {
            call.run();
        } catch (UnsatisfiedLinkError unbound) {
            return false;
        } catch (Throwable ranAndFailed) {
            // The native ran and refused its harmless argument.
        }
        return true;
    }

    private static void uploadTuning7OnVersion6Block() {
        SimulatedHub.reset();
        byte[] block = SimulatedHub.block(SimulatedHub.Node.KOVISH);
        block[1] = 6;
        SimulatedHub.setBlock(SimulatedHub.Node.KOVISH, block);
        SimulatedHub.clearLog();
        try {
            System.out.println("upload returned " + Tuning7.nativeSetIRTuning7(new Tuning7.IRTuningParameters()));
        } catch (Throwable thrown) {
            System.out.println("upload threw " + thrown.getClass().getName() + ": " + thrown.getMessage());
        }
        long writes = SimulatedHub.log().stream()
                .filter(exchange -> exchange.request == 0x40014d32 || exchange.request == 0x40044d32)
                .count();
        System.out.println("block writes " + writes);
    }

    private static void versionOfDetectedHub() throws Exception {
        SimulatedHub.reset();
        SimulatedHub.clearLog();
        int version = SensorHub.nativeGetVersion();
        String node = SimulatedHub.log().stream()
                .map(exchange -> exchange.node.path())
                .reduce((first, last) -> last)
                .orElse("no node");
        System.out.println("version " + version + " from " + node);
    }
}
