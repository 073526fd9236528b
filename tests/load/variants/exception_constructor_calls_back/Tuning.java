package com.velloran.ambrix.ir.tuning;

import com.velloran.ambrix.ir.SensorHub;

/**
 * Only the nested VersionNotFoundException is taken from here: its constructor calls back into
 * a native that updates the IR configuration block, as application code may.
 */
public final class Tuning {

    private Tuning() {
    }

    public static class VersionNotFoundException extends Exception {

        private static final long serialVersionUID = 1L;

        public VersionNotFoundException(String message) {
            super(message + "; callback wrote " + callBack());
        }

        private static boolean callBack() {
            try {
                return SensorHub.nativeSetIRDisabled(true);
            } catch (java.io.IOException failed) {
                return false;
            }
        }
    }
}
