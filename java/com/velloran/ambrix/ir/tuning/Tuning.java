package com.velloran.ambrix.ir.tuning;

/**
 * Declarations shared by both tuning versions.
 */
public final class Tuning {

    private Tuning() {
    }

    /**
     * Thrown by a tuning upload when the IR configuration block on the hub has the other
     * known tuning version: {@code Tuning6.nativeSetIRTuning6} on a version 7 block gives
     * "found version: 7, expected : 6", {@code Tuning7.nativeSetIRTuning7} on a version 6
     * block gives "found version: 6, expected : 7". Nothing is written in that case.
     *
     * <p>The library raises it by class name with its message, through the
     * {@link #VersionNotFoundException(String)} constructor.
     */
    public static class VersionNotFoundException extends Exception {

        private static final long serialVersionUID = 1L;

        /**
         * Creates the exception with its message.
         *
         * @param message the text naming the version found and the one expected
         */
        public VersionNotFoundException(String message) {
            super(message);
        }
    }
}
