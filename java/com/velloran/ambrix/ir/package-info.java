/**
 * Java side of the IR gesture service's native library {@code libambrix_irservice_stm}:
 * {@link com.velloran.ambrix.ir.SensorHub} with its natives and their result classes.
 * The tuning uploads live in {@link com.velloran.ambrix.ir.tuning}.
 */
package com.velloran.ambrix.ir;
