// kxformatlpr --delete-spec-id SPECID: a delete that names the format by its
// spec id instead of its name, for a program that cannot pass the name's
// bytes (cockpit.spawn passes UTF-8 text, and a name in the 0666 model files
// may be any bytes) or that must not act on another format of a similar
// name.
//
//   kxformatlpr_<model> [--dry-run [--json]] -P printer --delete-spec-id SPECID
//
// The pair stands where any pair may (formatlpr/run_options.h). The spec id
// is looked up among the custom label lines of the model's func file; its
// line gives the name's bytes, and the run goes on as "-d <those bytes>" by
// the one delete path, which carries the spec id along. A spec id that no
// line has, or a name that another line of the func file has too (so that a
// delete by that name could take the other format), is refused before
// anything runs. The lookup takes no lock, so the change looks again under
// the model folder's lock, before it changes anything
// (SpecIdStillNamesFormat): a func file that meanwhile gave the name to
// another format, or to a second one, stops the run with nothing changed.
#ifndef KX_FORMATLPR_SPEC_ID_DELETE_H_
#define KX_FORMATLPR_SPEC_ID_DELETE_H_

#include <string>
#include <vector>

constexpr const char* kDeleteSpecIdSwitch = "--delete-spec-id";

// The result of a change whose format is no longer the one its spec id
// named: nothing was changed.
constexpr int kSpecIdNamesAnother = -4;

// Replaces a "--delete-spec-id SPECID" pair of `words` (argv, the options
// taken out) by "-d NAME", and gives the spec id in `spec_id` (empty when
// there is no such pair). False after it has said on standard error why
// the spec id names no single format.
bool ResolveSpecIdDelete(std::vector<std::string>* words, std::string* spec_id);

// True when the func file at `func` holds the format `spec_id` under `name`
// and no other format of that name; otherwise says why on standard error
// (a file that cannot be read, named, with errno set).
bool SpecIdStillNamesFormat(const std::string& func, const std::string& spec_id,
                            const std::string& name);

#endif  // KX_FORMATLPR_SPEC_ID_DELETE_H_
