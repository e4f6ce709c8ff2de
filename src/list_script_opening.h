// The opening of the small scripts that build result lists (src/addon_shapes.cc,
// pastebay/format_list.cc): strict mode, the globals they use taken once when
// the script runs (so one replaced later cannot reach a result, and no method
// is looked up while one is built), and newList. A list made in several calls
// is a plain new array when no prototype it inherits from has an element of
// its own (storing into its holes then reaches nothing), else Array.from of
// an array-like, which defines every element at once but costs far more.
// A script goes on with its own `return ...` and closes with "})()".
#pragma once

inline constexpr char kListScriptOpening[] =
    "(function () {\n"
    "'use strict';\n"
    "const from = Array.from;\n"
    "const ArrayConstructor = Array;\n"
    "const arrayPrototype = Array.prototype;\n"
    "const objectPrototype = Object.prototype;\n"
    "const ownNames = Object.getOwnPropertyNames;\n"
    "const prototypeOf = Object.getPrototypeOf;\n"
    "const hasIndexName = (object) => {\n"
    "  const names = ownNames(object);\n"
    "  for (let n = 0; n < names.length; n++) {\n"
    "    const name = names[n];\n"
    "    let digits = name.length > 0;\n"
    "    for (let c = 0; digits && c < name.length; c++) digits = name[c] >= '0' && name[c] <= '9';\n"
    "    if (digits) return true;\n"
    "  }\n"
    "  return false;\n"
    "};\n"
    "const newList = (length) =>\n"
    "  prototypeOf(arrayPrototype) === objectPrototype && !hasIndexName(arrayPrototype) && !hasIndexName(objectPrototype)\n"
    "      ? new ArrayConstructor(length)\n"
    "      : from({ __proto__: null, length });\n";
