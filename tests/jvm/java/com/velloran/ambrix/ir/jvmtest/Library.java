package com.velloran.ambrix.ir.jvmtest;

/** Loads the library under test once per JVM, from the path in the system property {@code ambrix.library}. */
final class Library {

    private static boolean loaded;

    private Library() {
    }

    static synchronized void load() {
        if (loaded) {
            return;
        }
        String path = System.getProperty("ambrix.library");
        if (path == null || path.isEmpty()) {
            throw new IllegalStateException("the system property ambrix.library names no library");
        }
        System.load(path);
        loaded = true;
    }
}
