package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

@Tag("kind2")
class SmokeTest {
    @Test
    void firmwareVersionOfKovish() throws Exception {
        System.load(System.getProperty("ambrix.library"));
        SimulatedHub.setFirmwareVersion(SimulatedHub.Node.KOVISH, 99);
        assertEquals(99, SensorHub.nativeGetVersion());
    }
}
