package com.velloran.ambrix.ir.jvmtest;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.velloran.ambrix.ir.SensorHub;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;

/** Recording a trace from Java: what lies between start and stop, and a file that cannot be written. */
@Tag("anyHub")
@Tag("recording")
class RecordingTest extends HubFixture {

    // A file of its own rather than a temporary directory: a JVM under emulation cannot always
    // list a directory to remove it.
    private Path trace;

    @BeforeEach
    void traceFile() throws IOException {
        trace = Files.createTempFile("recording", ".jsonl");
    }

    @AfterEach
    void recordingEnds() throws IOException {
        SimulatedHub.stopRecording();
        Files.deleteIfExists(trace);
    }

    @Test
    void traceHoldsTheExchangesBetweenStartAndStop() throws Exception {
        // Detection is behind us: the kind is cached, no existence test comes into the trace.
        SensorHub.nativeGetVersion();
        SimulatedHub.setFirmwareVersion(Hub.node(), 4660);

        SimulatedHub.startRecording(trace.toString());
        assertEquals(4660, SensorHub.nativeGetVersion());
        SimulatedHub.stopRecording();
        SensorHub.nativeGetVersion();

        List<String> lines = Files.readAllLines(trace);
        String node = "\"node\":\"" + Hub.node().path() + "\"";
        assertEquals(3, lines.size(), () -> String.join("\n", lines));
        assertTrue(lines.get(0).startsWith("{\"format\":\"ambrix-trace\",\"version\":3,"), lines.get(0));
        String pid = "\"pid\":" + ProcessHandle.current().pid();
        assertTrue(lines.get(0).contains(pid + ",") || lines.get(0).endsWith(pid + "}"), lines.get(0));
        for (String line : lines.subList(1, lines.size())) assertTrue(line.contains(pid + ",\"tid\":"), line);
        assertTrue(lines.get(1).startsWith("{\"seq\":1,"), lines.get(1));
        assertTrue(lines.get(1).contains("\"op\":\"open\"") && lines.get(1).contains(node), lines.get(1));
        assertTrue(lines.get(2).startsWith("{\"seq\":2,"), lines.get(2));
        assertTrue(lines.get(2).contains("\"name\":\"GET_VERSION\"") && lines.get(2).contains(node)
                && lines.get(2).contains("\"in\":\"00000000\",\"out\":\"unchanged\",\"result\":4660"), lines.get(2));
    }

    @Test
    void aFileThatCannotBeWrittenIsAnIOExceptionAndNothingIsRecorded() throws Exception {
        Path missing = Paths.get(trace + ".missing", "trace.jsonl");
        IOException thrown = assertThrows(IOException.class,
                () -> SimulatedHub.startRecording(missing.toString()));
        assertEquals("cannot record to " + missing + ": " + SimulatedHub.errorText(SimulatedHub.ENOENT),
                thrown.getMessage());

        SensorHub.nativeGetVersion();
        assertFalse(Files.exists(missing));
    }
}
