package com.velloran.ambrix.ir.shrinktest;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Enumeration;
import java.util.Locale;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;
import java.util.zip.ZipOutputStream;

/**
 * Writes the Java SE API of an older release as a jar of class files that a shrinker reads as
 * its library: {@code PlatformClasses RELEASE OUTPUT}.
 *
 * <p>The classes come from the running JDK's {@code lib/ct.sym}, the same API descriptions
 * {@code javac --release} compiles against. There every class file carries the running JDK's
 * own version; each is rewritten with the version of RELEASE, which is what it describes, so a
 * class-file reader that stops at an older version accepts it. Only the API is there: no code.
 */
public final class PlatformClasses {

    private static final int JAVA_1_0_MAJOR = 44;

    private PlatformClasses() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: PlatformClasses RELEASE OUTPUT");
            System.exit(2);
        }
        int release = Integer.parseInt(args[0]);
        // ct.sym names each directory by the releases it serves, one base-36 digit each.
        String letter = Character.toString(Character.forDigit(release, 36)).toUpperCase(Locale.ROOT);
        Path ctSym = Paths.get(System.getProperty("java.home"), "lib", "ct.sym");
        int written = 0;
        try (ZipFile symbols = new ZipFile(ctSym.toFile());
                OutputStream file = Files.newOutputStream(Paths.get(args[1]));
                ZipOutputStream jar = new ZipOutputStream(file)) {
            Enumeration<? extends ZipEntry> entries = symbols.entries();
            while (entries.hasMoreElements()) {
                ZipEntry entry = entries.nextElement();
                // <releases>/<module>/<package path>/<class>.sig
                String[] parts = entry.getName().split("/", 3);
                if (parts.length != 3 || !parts[0].contains(letter) || !parts[2].endsWith(".sig")
                        || parts[2].equals("module-info.sig")) {
                    continue;
                }
                byte[] classFile;
                try (InputStream in = symbols.getInputStream(entry)) {
                    classFile = in.readAllBytes();
                }
                int major = JAVA_1_0_MAJOR + release;
                classFile[4] = 0;
                classFile[5] = 0;
                classFile[6] = (byte) (major >> 8);
                classFile[7] = (byte) major;
                String name = parts[2].substring(0, parts[2].length() - ".sig".length()) + ".class";
                jar.putNextEntry(new ZipEntry(name));
                jar.write(classFile);
                jar.closeEntry();
                written++;
            }
        }
        if (written == 0) {
            System.err.println("PlatformClasses: no classes of release " + release + " in " + ctSym);
            System.exit(1);
        }
    }
}
