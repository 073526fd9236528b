package com.velloran.ambrix.ir.shrinktest;

import java.io.IOException;
import java.lang.reflect.Constructor;
import java.lang.reflect.Executable;
import java.lang.reflect.Field;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.URL;
import java.net.URLClassLoader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.List;
import java.util.Locale;

/**
 * Checks that a shrunk jar still has every name the library binds to:
 * {@code KeptNames NAMES JAR}.
 *
 * <p>NAMES has one name per line as the library looks it up ({@code class C}, {@code field C
 * name descriptor}, {@code method C name descriptor}, {@code native C name descriptor}, class
 * names in JNI form). Each must resolve in JAR, or in the platform for the platform's own
 * classes, with exactly that name and descriptor; a native must still be native. Prints every
 * name that does not, and fails when there is one or when NAMES is empty.
 */
public final class KeptNames {

    private KeptNames() {
    }

    public static void main(String[] args) throws IOException {
        if (args.length != 2) {
            System.err.println("usage: KeptNames NAMES JAR");
            System.exit(2);
        }
        List<String> names = Files.readAllLines(Paths.get(args[0]), StandardCharsets.UTF_8);
        names.removeIf(String::isEmpty);
        if (names.isEmpty()) {
            System.err.println("KeptNames: no names in " + args[0]);
            System.exit(1);
        }
        if (!Files.isRegularFile(Paths.get(args[1]))) {
            System.err.println("KeptNames: no jar " + args[1]);
            System.exit(1);
        }
        URL jar = Paths.get(args[1]).toUri().toURL();
        int missing = 0;
        try (URLClassLoader loader = new URLClassLoader(new URL[] {jar},
                ClassLoader.getPlatformClassLoader())) {
            for (String name : names) {
                String problem;
                try {
                    problem = check(loader, name.split(" "));
                } catch (LinkageError e) {
                    problem = e.toString();
                }
                if (problem != null) {
                    System.out.println("missing: " + name + " (" + problem + ")");
                    missing++;
                }
            }
        }
        if (missing > 0) {
            System.out.println(missing + " of " + names.size() + " bound names missing from " + args[1]);
            System.exit(1);
        }
        System.out.println("all " + names.size() + " bound names kept in " + args[1]);
    }

    private static String check(ClassLoader loader, String[] name) {
        Class<?> owner;
        try {
            owner = Class.forName(name[1].replace('/', '.'), false, loader);
        } catch (ClassNotFoundException | LinkageError e) {
            return "no class " + name[1];
        }
        switch (name[0]) {
            case "class":
                return null;
            case "field":
                for (Field field : owner.getDeclaredFields()) {
                    if (field.getName().equals(name[2]) && descriptor(field.getType()).equals(name[3])) {
                        return null;
                    }
                }
                return "no such field";
            case "method":
            case "native":
                Executable executable = executable(owner, name[2], name[3]);
                if (executable == null) {
                    return "no such method";
                }
                if (name[0].equals("native") && !Modifier.isNative(executable.getModifiers())) {
                    return "not native";
                }
                return null;
            default:
                return "unknown kind " + name[0];
        }
    }

    private static Executable executable(Class<?> owner, String name, String descriptor) {
        if (name.equals("<init>")) {
            for (Constructor<?> constructor : owner.getDeclaredConstructors()) {
                if (descriptor(constructor.getParameterTypes(), void.class).equals(descriptor)) {
                    return constructor;
                }
            }
            return null;
        }
        for (Method method : owner.getDeclaredMethods()) {
            if (method.getName().equals(name)
                    && descriptor(method.getParameterTypes(), method.getReturnType()).equals(descriptor)) {
                return method;
            }
        }
        return null;
    }

    private static String descriptor(Class<?>[] parameters, Class<?> result) {
        StringBuilder text = new StringBuilder("(");
        for (Class<?> parameter : parameters) {
            text.append(descriptor(parameter));
        }
        return text.append(')').append(descriptor(result)).toString();
    }

    private static String descriptor(Class<?> type) {
        if (type.isArray()) {
            return "[" + descriptor(type.getComponentType());
        }
        if (!type.isPrimitive()) {
            return "L" + type.getName().replace('.', '/') + ";";
        }
        if (type == void.class) {
            return "V";
        }
        if (type == boolean.class) {
            return "Z";
        }
        if (type == long.class) {
            return "J";
        }
        // byte B, char C, double D, float F, int I, short S: the first letter, upper case.
        return type.getName().substring(0, 1).toUpperCase(Locale.ROOT);
    }
}
