// What the loader asks of the process service.
#pragma once

namespace macsim {

// A symbol of the default namespace (dlsym with RTLD_DEFAULT) that the
// process service provides, or null.
void* DefaultNamespaceSymbol(const char* symbol);

}  // namespace macsim
