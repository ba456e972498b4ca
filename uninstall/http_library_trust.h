#pragma once
// Lets the HTTP library binding load only a "Wirelo.dll" signed by the company. The entry
// sequence calls it once before the library is bound.
void TrustCompanySignedHttpLibrary();
