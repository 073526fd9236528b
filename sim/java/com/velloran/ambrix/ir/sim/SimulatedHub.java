package com.velloran.ambrix.ir.sim;

import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Objects;

/**
 * Control of the simulated sensor hub: the library {@code libambrix_sim.so}
 * that, preloaded with {@code LD_PRELOAD}, stands in for the drivers behind
 * {@code /dev/stm401}, {@code /dev/kovish} and {@code /dev/stml0xx}.
 *
 * <p>The class loads that same library file, which the dynamic linker maps
 * only once, so these methods act on the state the preloaded stand-ins use.
 * The path comes from the system property {@code ambrix.sim.library}, else
 * from the {@code LD_PRELOAD} entry named {@code libambrix_sim.so}. Without
 * the preload the class still loads, but no call of another library reaches
 * the simulated drivers.
 *
 * <p>All methods are thread-safe and act on process-wide state.
 */
public final class SimulatedHub {

    static {
        System.load(libraryPath());
    }

    /** The three simulated driver nodes. */
    public enum Node {
        STM401,
        KOVISH,
        STML0XX;

        private final String path;

        Node() {
            this.path = nativeNodePath(ordinal());
        }

        /** The device path the node answers on. */
        public String path() {
            return path;
        }
    }

    /** One ioctl as the simulated driver saw it. */
    public static final class Exchange {
        /** The node whose descriptor the request was made on. */
        public final Node node;
        /** The request code, its low 32 bits. */
        public final int request;
        /** The buffer as the caller handed it in; empty when the driver could not take it. */
        public final byte[] sent;
        /** The same buffer after the driver was done with it. */
        public final byte[] reply;
        /** What ioctl returned. */
        public final int result;
        /** The errno the driver set, 0 when none. */
        public final int error;

        Exchange(Node node, int request, byte[] sent, byte[] reply, int result, int error) {
            this.node = node;
            this.request = request;
            this.sent = sent;
            this.reply = reply;
            this.result = result;
            this.error = error;
        }

        @Override
        public String toString() {
            StringBuilder text = new StringBuilder();
            text.append(node).append(String.format(" 0x%08x result %d", request, result));
            if (error != 0) text.append(" error ").append(error).append(" (").append(errorText(error)).append(')');
            hex(text, "sent ", sent);
            hex(text, "reply", reply);
            return text.toString();
        }

        // Sixteen bytes a row, each row led by the offset of its first byte.
        private static void hex(StringBuilder text, String label, byte[] bytes) {
            text.append("\n  ").append(label);
            if (bytes.length == 0) text.append(" (none)");
            for (int i = 0; i < bytes.length; i++) {
                if (i % 16 == 0) text.append(i == 0 ? "" : "\n       ").append(String.format(" %03d:", i));
                text.append(String.format(" %02x", bytes[i] & 0xff));
            }
        }
    }

    /** Size of the IR configuration block. */
    public static final int BLOCK_SIZE = 255;

    /** Error numbers of this C library. */
    public static final int ENOENT = errnoValue("ENOENT");
    public static final int EIO = errnoValue("EIO");
    public static final int EFAULT = errnoValue("EFAULT");
    public static final int ENOTTY = errnoValue("ENOTTY");
    public static final int EINVAL = errnoValue("EINVAL");
    public static final int EACCES = errnoValue("EACCES");
    public static final int EBUSY = errnoValue("EBUSY");
    public static final int EINTR = errnoValue("EINTR");

    private SimulatedHub() {}

    /**
     * Back to the state at start: nodes from {@code AMBRIX_SIM_NODES} (unset: kovish and
     * stml0xx), default firmware versions and blocks, empty registers, no faults, no countdown,
     * empty log.
     * Open descriptors stay open.
     */
    public static native void reset();

    /** Makes the node's path exist or not; takes effect for the next access or open. */
    public static void setPresent(Node node, boolean present) {
        nativeSetPresent(index(node), present);
    }

    /**
     * Makes the node, absent, appear after {@code tests} more existence tests on its path: with 1
     * the next test still finds it absent and every later one finds it. 0 cancels the countdown.
     */
    public static void appearAfterExistenceTests(Node node, int tests) {
        if (tests < 0) throw new IllegalArgumentException("a countdown of " + tests + " existence tests");
        nativeAppearAfterExistenceTests(index(node), tests);
    }

    /** The version the node's version query returns. */
    public static void setFirmwareVersion(Node node, int version) {
        nativeSetFirmwareVersion(index(node), version);
    }

    /** A copy of the node's 255-byte IR configuration block. */
    public static byte[] block(Node node) {
        return nativeBlock(index(node));
    }

    /** Replaces the node's IR configuration block; {@code block} must hold 255 bytes. */
    public static void setBlock(Node node, byte[] block) {
        Objects.requireNonNull(block, "block");
        if (block.length != BLOCK_SIZE) {
            throw new IllegalArgumentException("a block has " + BLOCK_SIZE + " bytes, not " + block.length);
        }
        nativeSetBlock(index(node), block);
    }

    /**
     * Sets a register's content as a read returns it from byte 0. A node has only the registers
     * the library reads or writes on it, each as long as the longest frame that moves it.
     */
    public static void setRegister(Node node, int register, byte[] content) {
        Objects.requireNonNull(content, "content");
        checkRegister(register);
        if (!nativeSetRegister(index(node), register, content)) {
            throw new IllegalArgumentException(String.format("%s has no register 0x%02x that holds %d bytes",
                    node, register, content.length));
        }
    }

    /**
     * A register's content as the last write or {@link #setRegister} left it; empty when never set
     * or when the node has no such register.
     */
    public static byte[] register(Node node, int register) {
        checkRegister(register);
        return nativeRegister(index(node), register);
    }

    /** Makes every open of the node fail with {@code errno}; 0 lets opens succeed again. */
    public static void failOpen(Node node, int errno) {
        nativeFailOpen(index(node), errno);
    }

    /**
     * Makes the request fail with -1 and {@code errno}, the buffer untouched. Request 0
     * means every request of the node; an errno of 0 clears the fault.
     */
    public static void failRequest(Node node, int request, int errno) {
        nativeFailRequest(index(node), request, errno);
    }

    /** Makes the request return {@code result} without serving it and without setting errno. */
    public static void setResult(Node node, int request, int result) {
        nativeSetResult(index(node), request, result);
    }

    /** Undoes {@link #setResult} for that request. */
    public static void clearResult(Node node, int request) {
        nativeClearResult(index(node), request);
    }

    /** In bootloader mode the node's version query fails with EFAULT. */
    public static void setBootloader(Node node, boolean on) {
        nativeSetBootloader(index(node), on);
    }

    /** Opens attempted on the node's path since the last reset, failed ones included. */
    public static int openCount(Node node) {
        return nativeOpenCount(index(node));
    }

    /**
     * Serves the request, then holds the calling thread {@code millis} before its ioctl
     * returns; other threads go on meanwhile. Request 0 means every request; 0 millis clears.
     */
    public static void setDelay(Node node, int request, int millis) {
        nativeSetDelay(index(node), request, millis);
    }

    /**
     * Makes the node a hub that keeps a byte of its own: every IR_CONFIG_SET stores the block as
     * sent, then {@code value} (0 to 255) at {@code offset} (0 to 254), until {@link
     * #clearRewriteOnConfigSet} or a reset.
     */
    public static void rewriteOnConfigSet(Node node, int offset, int value) {
        if (offset < 0 || offset >= BLOCK_SIZE) {
            throw new IllegalArgumentException("block offsets are 0 to " + (BLOCK_SIZE - 1) + ", not " + offset);
        }
        if (value < 0 || value > 255) throw new IllegalArgumentException("a byte is 0 to 255, not " + value);
        nativeRewriteOnConfigSet(index(node), offset, value);
    }

    /** Undoes {@link #rewriteOnConfigSet}: IR_CONFIG_SET stores the block as sent. */
    public static void clearRewriteOnConfigSet(Node node) {
        nativeRewriteOnConfigSet(index(node), -1, 0);
    }

    /** Descriptors opened on the node paths and not yet closed. */
    public static native int openDescriptors();

    /** Existence tests (access, faccessat) made on the node's path since the last reset. */
    public static int accessCount(Node node) {
        return nativeAccessCount(index(node));
    }

    /**
     * The logged exchanges, oldest first: the newest 256 are kept. A request the node
     * does not take is logged with empty buffers.
     */
    public static List<Exchange> log() {
        ByteBuffer in = ByteBuffer.wrap(nativeLog()).order(ByteOrder.LITTLE_ENDIAN);
        Node[] nodes = Node.values();
        List<Exchange> exchanges = new ArrayList<>();
        while (in.hasRemaining()) {
            Node node = nodes[in.getInt()];
            int request = in.getInt();
            byte[] sent = new byte[in.getInt()];
            byte[] reply = new byte[sent.length];
            int result = in.getInt();
            int error = in.getInt();
            in.get(sent).get(reply);
            exchanges.add(new Exchange(node, request, sent, reply, result, error));
        }
        return Collections.unmodifiableList(exchanges);
    }

    /** Empties the log. */
    public static native void clearLog();

    /**
     * Writes a trace of every later existence test, open and request to {@code path} (truncated;
     * {@code %p} in it stands for the process id), one line per event, until {@link
     * #stopRecording}. A recording already under way, also the one {@code AMBRIX_SIM_RECORD}
     * started, ends first.
     *
     * @throws IOException when the file cannot be written; nothing is recorded then
     */
    public static void startRecording(String path) throws IOException {
        int error = nativeRecordStart(Objects.requireNonNull(path, "path"));
        if (error != 0) throw new IOException("cannot record to " + path + ": " + errorText(error));
    }

    /** Ends the recording; a trace file written so far stays whole. Nothing happens without one. */
    public static native void stopRecording();

    /** The C library's text for an error number, as {@code strerror} gives it. */
    public static native String errorText(int errno);

    /** The C library's value of an error name such as "ENOENT". */
    public static int errnoValue(String name) {
        int value = nativeErrnoValue(Objects.requireNonNull(name, "name"));
        if (value == 0) throw new IllegalArgumentException("unknown error name: " + name);
        return value;
    }

    private static int index(Node node) {
        return Objects.requireNonNull(node, "node").ordinal();
    }

    private static void checkRegister(int register) {
        if (register < 0 || register > 255) {
            throw new IllegalArgumentException("register numbers are 0 to 255, not " + register);
        }
    }

    private static String libraryPath() {
        String property = System.getProperty("ambrix.sim.library");
        if (property != null && !property.isEmpty()) return new File(property).getAbsolutePath();
        String preload = System.getenv("LD_PRELOAD");
        if (preload != null) {
            // The dynamic linker separates entries with colons or white space.
            for (String entry : preload.split("[:\\s]+")) {
                if (!new File(entry).getName().equals("libambrix_sim.so")) continue;
                if (entry.indexOf('/') < 0) {
                    throw new IllegalStateException("LD_PRELOAD names libambrix_sim.so without a directory;"
                            + " set the system property ambrix.sim.library to its path");
                }
                return new File(entry).getAbsolutePath();
            }
        }
        throw new IllegalStateException("cannot find the simulated hub library: set the system property"
                + " ambrix.sim.library to the path of libambrix_sim.so, or preload it with LD_PRELOAD");
    }

    private static native String nativeNodePath(int node);

    private static native void nativeSetPresent(int node, boolean present);

    private static native void nativeAppearAfterExistenceTests(int node, int tests);

    private static native void nativeSetFirmwareVersion(int node, int version);

    private static native byte[] nativeBlock(int node);

    private static native void nativeSetBlock(int node, byte[] block);

    private static native boolean nativeSetRegister(int node, int register, byte[] content);

    private static native byte[] nativeRegister(int node, int register);

    private static native void nativeFailOpen(int node, int errno);

    private static native void nativeFailRequest(int node, int request, int errno);

    private static native void nativeSetResult(int node, int request, int result);

    private static native void nativeClearResult(int node, int request);

    private static native void nativeSetBootloader(int node, boolean on);

    private static native void nativeSetDelay(int node, int request, int millis);

    private static native void nativeRewriteOnConfigSet(int node, int offset, int value);

    private static native int nativeAccessCount(int node);

    private static native int nativeOpenCount(int node);

    private static native byte[] nativeLog();

    private static native int nativeErrnoValue(String name);

    private static native int nativeRecordStart(String path);
}
