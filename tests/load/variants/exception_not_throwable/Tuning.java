package com.velloran.ambrix.ir.tuning;

/**
 * Only the nested VersionNotFoundException is taken from here: it is not a Throwable, yet has
 * the constructor the library raises it with.
 */
public final class Tuning {

    private Tuning() {
    }

    public static class VersionNotFoundException {

        public VersionNotFoundException(String message) {
        }
    }
}
