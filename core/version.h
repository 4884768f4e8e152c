/*
 * Supplies the text that KvxThreadSettings starts with in outputInfo1.
 */
#ifndef PX_CORE_VERSION_H
#define PX_CORE_VERSION_H

inline constexpr char kVersionText[] = "PX 3.0.42.1";

#endif
