package com.velloran.ambrix.ir.jvmtest;

import com.velloran.ambrix.ir.jvmtest.TuningTable.Layout;
import com.velloran.ambrix.ir.jvmtest.TuningTable.Place;
import com.velloran.ambrix.ir.sim.SimulatedHub;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Random;

/**
 * Uploads random tuning sets through the library against the simulated hub and writes, for each,
 * the tuning file that names the same values, the block the hub held before and the block the
 * upload left on it, for {@code ambrix-ir encode} to be held against.
 *
 * <p>Arguments: the directory to write into, the number of sets per tuning version, and the seed.
 * Case {@code v<version>-<n>} gives {@code .json}, {@code .base} and {@code .uploaded}. Every set
 * has all 115 members with random values that fit their fields, half of them written in hex; the
 * block before holds random bytes in every field, gap and untouched byte.
 */
public final class UploadedBlocks {

    private UploadedBlocks() {
    }

    public static void main(String[] args) throws Exception {
        Path directory = Path.of(args[0]);
        int count = Integer.parseInt(args[1]);
        Random random = new Random(Long.parseLong(args[2]));
        Library.load();
        List<Place> places = TuningTable.places(Layout.PACKED);
        for (int version : new int[] {6, 7}) {
            for (int n = 0; n < count; n++) {
                int[] values = new int[places.size()];
                for (Place p : places) {
                    values[p.index()] = random.nextInt(p.width() == 1 ? 0x100 : 0x10000);
                }
                byte[] before = new byte[SimulatedHub.BLOCK_SIZE];
                random.nextBytes(before);
                before[1] = (byte) version;

                SimulatedHub.reset();
                SimulatedHub.setBlock(Hub.node(), before);
                if (!TuningTable.upload(version, TuningTable.parameters(version, p -> values[p.index()]))) {
                    throw new AssertionError("the upload returned false");
                }
                String name = "v" + version + "-" + n;
                Files.writeString(directory.resolve(name + ".json"),
                        tuningFile(version, places, values, random), StandardCharsets.UTF_8);
                Files.write(directory.resolve(name + ".base"), before);
                Files.write(directory.resolve(name + ".uploaded"), SimulatedHub.block(Hub.node()));
            }
        }
        System.out.println("uploaded " + 2 * count + " tuning sets to " + Hub.node().path());
    }

    /** The tuning file of the values, the channels as objects of their members. */
    private static String tuningFile(int version, List<Place> places, int[] values, Random random) {
        StringBuilder json = new StringBuilder();
        json.append("{\n  \"format\": \"ambrix-ir-tuning\",\n  \"formatVersion\": 1,\n")
                .append("  \"tuningVersion\": ").append(version);
        String channel = null;
        for (Place p : places) {
            if (p.channel() != null && !p.channel().equals(channel)) {
                json.append(channel != null ? "\n  }" : "").append(",\n  \"").append(p.channel()).append("\": {");
            } else if (p.channel() == null && channel != null) {
                json.append("\n  }");
            } else if (p.channel() != null) {
                json.append(',');
            }
            if (p.channel() == null) {
                json.append(",\n  ");
            } else {
                json.append("\n    ");
            }
            channel = p.channel();
            int value = values[p.index()];
            String text = random.nextBoolean() ? Integer.toString(value) : String.format("\"0x%x\"", value);
            json.append('"').append(p.member()).append("\": ").append(text);
        }
        return json.append("\n}\n").toString();
    }
}
