package com.velloran.ambrix.ir.tracetest;

import static com.velloran.ambrix.ir.tracetest.TraceScenario.call;
import static com.velloran.ambrix.ir.tracetest.TraceScenario.counting;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import com.velloran.ambrix.ir.sim.SimulatedHub.Node;

/**
 * What a hub started from a recorded state shows. {@code record FILE} gives the simulated hub a
 * state of its own (block, firmware versions, register contents), records the reads of it to FILE
 * from Java, and then changes the block through the library; {@code read} does the same reads and
 * the same change on whatever state the hub starts with. Seeded from the trace, {@code read} prints
 * what {@code record} printed; on the default state it cannot.
 */
public final class SeededState {

    private SeededState() {
    }

    public static void main(String[] args) throws Exception {
        System.load(System.getProperty("ambrix.library"));
        SimulatedHub.reset();
        Node hub = TraceScenario.detectedNode();
        boolean record = args.length == 2 && args[0].equals("record");
        if (record) {
            byte[] block = counting(SimulatedHub.BLOCK_SIZE, 12);
            block[1] = 7;
            SimulatedHub.setBlock(hub, block);
            SimulatedHub.setFirmwareVersion(hub, 4321);
            SimulatedHub.setFirmwareVersion(Node.STML0XX, 55);
            SimulatedHub.setRegister(hub, 0x50, counting(24, 40));
            SimulatedHub.setRegister(hub, 0x11, counting(21, 90));
            SimulatedHub.startRecording(args[1]);
        } else if (args.length != 1 || !args[0].equals("read")) {
            throw new IllegalArgumentException("usage: SeededState record FILE | read");
        }

        call("nativeGetVersion", SensorHub::nativeGetVersion);
        call("nativeGetSHVersion", SensorHub::nativeGetSHVersion);
        call("nativeGetIRConfigVersion", SensorHub::nativeGetIRConfigVersion);
        call("nativeGetLedAnalytics", SensorHub::nativeGetLedAnalytics);
        call("nativeGetStateInformation", SensorHub::nativeGetStateInformation);
        if (record) {
            SimulatedHub.stopRecording();
        }

        // Not in the trace: the seeded hub serves it as a hub in that state does.
        call("nativeSetIRDisabled(true)", () -> SensorHub.nativeSetIRDisabled(true));
        StringBuilder head = new StringBuilder("block afterwards:");
        byte[] block = SimulatedHub.block(hub);
        for (int i = 0; i < 16; i++) {
            head.append(String.format(" %02x", block[i] & 0xff));
        }
        System.out.println(head);
    }
}
