/**
 * IR gesture tuning sets and their uploads into the IR configuration block on the sensor hub:
 * {@link com.velloran.ambrix.ir.tuning.Tuning6} for blocks of version 6,
 * {@link com.velloran.ambrix.ir.tuning.Tuning7} for blocks of version 7.
 */
package com.velloran.ambrix.ir.tuning;
