// kxformatlpr --delete-spec-id SPECID: a delete that names the format by its
// spec id instead of its name, for a program that cannot pass the name's
// bytes (cockpit.spawn passes UTF-8 text, and a name in the 0666 model files
// may be any bytes) or that must not act on another format of a similar
// name.
//
//   kxformatlpr_<model> [--dry-run [--json]] -P printer --delete-spec-id SPECID
//
// The spec id is looked up among the custom label lines of the model's func
// file; its line gives the name's bytes, and the run goes on as
// "-d <those bytes>", by the one delete path. A spec id that no line has,
// or a name that another line of the func file has too (so that a delete by
// that name could take the other format), is refused before anything runs.
#ifndef KX_FORMATLPR_SPEC_ID_DELETE_H_
#define KX_FORMATLPR_SPEC_ID_DELETE_H_

#include <string>
#include <vector>

constexpr const char* kDeleteSpecIdSwitch = "--delete-spec-id";

// Replaces a "--delete-spec-id SPECID" pair of argv by "-d NAME" in `args`
// (argv itself when there is none). False after it has said on standard
// error why the spec id names no single format.
bool ResolveSpecIdDelete(int argc, const char* const* argv, std::vector<std::string>* args);

#endif  // KX_FORMATLPR_SPEC_ID_DELETE_H_
