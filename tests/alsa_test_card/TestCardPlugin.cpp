// A sound card's mixer for alsa-lib without the card: an external control
// plugin that alsa-lib loads for a ctl device of type brindavel_test. Its
// elements are those of an ordinary card (Master, PCM, Line, Capture, Mic);
// the device's definition takes some away, makes some mono and makes one
// refuse every new value, so the program's mixer code meets alsa-lib's simple
// mixer as it meets a real card:
//
//   ctl.card {
//     type brindavel_test
//     without "Mic"           # elements the card lacks, by name
//     mono "Line"             # elements with one channel
//     refuse "Master"         # elements whose values cannot be changed
//     state "/tmp/x/state"    # where the values live between two opens
//   }
//
// The state file holds one line per control, "NAME VALUE VALUE", written
// after every change, so a test reads what a program left on the card.

#include <alsa/asoundlib.h>
#include <alsa/control_external.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr long VolumeMax = 31;

struct TControl {
  std::string Name;  // e.g. "Master Playback Volume"
  bool IsSwitch = false;
  unsigned Channels = 2;
  bool Refuses = false;
  std::array<long, 2> Values{};
};

struct TCard {
  snd_ctl_ext_t Ext{};
  std::vector<TControl> Controls;
  std::string StatePath;

  void Save() const {
    if (StatePath.empty()) return;
    std::ofstream out(StatePath, std::ios::trunc);
    for (const TControl& c : Controls)
      out << c.Name << ' ' << c.Values[0] << ' ' << c.Values[1] << '\n';
  }
  void Load() {
    if (StatePath.empty()) return;
    std::ifstream in(StatePath);
    for (std::string line; std::getline(in, line);) {
      for (TControl& c : Controls) {
        if (line.rfind(c.Name + ' ', 0) != 0) continue;
        std::istringstream values(line.substr(c.Name.size() + 1));
        values >> c.Values[0] >> c.Values[1];
      }
    }
  }
};

TCard& CardOf(snd_ctl_ext_t* ext) { return *static_cast<TCard*>(ext->private_data); }

bool Listed(const std::string& list, const std::string& name) {
  std::istringstream words(list);
  for (std::string word; words >> word;)
    if (word == name) return true;
  return false;
}

std::string StringField(snd_config_t* conf, const char* key) {
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t* n = snd_config_iterator_entry(i);
    const char* id = nullptr;
    if (snd_config_get_id(n, &id) < 0 || std::strcmp(id, key) != 0) continue;
    const char* value = nullptr;
    if (snd_config_get_string(n, &value) >= 0) return value;
  }
  return {};
}

int ElemCount(snd_ctl_ext_t* ext) { return static_cast<int>(CardOf(ext).Controls.size()); }

int ElemList(snd_ctl_ext_t* ext, unsigned offset, snd_ctl_elem_id_t* id) {
  const TCard& card = CardOf(ext);
  if (offset >= card.Controls.size()) return -EINVAL;
  snd_ctl_elem_id_set_interface(id, SND_CTL_ELEM_IFACE_MIXER);
  snd_ctl_elem_id_set_name(id, card.Controls[offset].Name.c_str());
  return 0;
}

snd_ctl_ext_key_t FindElem(snd_ctl_ext_t* ext, const snd_ctl_elem_id_t* id) {
  const TCard& card = CardOf(ext);
  const unsigned numid = snd_ctl_elem_id_get_numid(id);
  if (numid > 0 && numid <= card.Controls.size()) return numid - 1;
  const char* name = snd_ctl_elem_id_get_name(id);
  for (std::size_t i = 0; i < card.Controls.size(); ++i)
    if (card.Controls[i].Name == name) return i;
  return SND_CTL_EXT_KEY_NOT_FOUND;
}

int GetAttribute(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, int* type, unsigned* access,
                 unsigned* count) {
  const TControl& c = CardOf(ext).Controls.at(key);
  *type = c.IsSwitch ? SND_CTL_ELEM_TYPE_BOOLEAN : SND_CTL_ELEM_TYPE_INTEGER;
  *access = SND_CTL_EXT_ACCESS_READWRITE;
  *count = c.Channels;
  return 0;
}

int GetIntegerInfo(snd_ctl_ext_t*, snd_ctl_ext_key_t, long* min, long* max, long* step) {
  *min = 0;
  *max = VolumeMax;
  *step = 1;
  return 0;
}

int ReadInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  const TControl& c = CardOf(ext).Controls.at(key);
  for (unsigned i = 0; i < c.Channels; ++i) value[i] = c.Values[i];
  return 0;
}

// 1 when the value changed, 0 when it did not, as alsa-lib expects.
int WriteInteger(snd_ctl_ext_t* ext, snd_ctl_ext_key_t key, long* value) {
  TCard& card = CardOf(ext);
  TControl& c = card.Controls.at(key);
  bool changed = false;
  for (unsigned i = 0; i < c.Channels; ++i) changed = changed || c.Values[i] != value[i];
  if (!changed) return 0;
  if (c.Refuses) return -EPERM;
  for (unsigned i = 0; i < c.Channels; ++i) c.Values[i] = value[i];
  card.Save();
  return 1;
}

int ReadEvent(snd_ctl_ext_t*, snd_ctl_elem_id_t*, unsigned*) { return -EAGAIN; }

// alsa-lib hands the card back when it closes the device.
void Close(snd_ctl_ext_t* ext) { std::unique_ptr<TCard> owned(&CardOf(ext)); }

const snd_ctl_ext_callback_t Callbacks = [] {
  snd_ctl_ext_callback_t callbacks{};
  callbacks.close = Close;
  callbacks.elem_count = ElemCount;
  callbacks.elem_list = ElemList;
  callbacks.find_elem = FindElem;
  callbacks.get_attribute = GetAttribute;
  callbacks.get_integer_info = GetIntegerInfo;
  callbacks.read_integer = ReadInteger;
  callbacks.write_integer = WriteInteger;
  callbacks.read_event = ReadEvent;
  return callbacks;
}();

struct TElementPlan {
  const char* Name;
  const char* Side;
  long Volume;  // what a fresh card starts with
  bool On;
};

// A card as a user might have left it: quiet, the line input muted.
constexpr TElementPlan Plan[] = {
    {"Master", "Playback", 20, true}, {"PCM", "Playback", 25, true}, {"Line", "Capture", 10, false},
    {"Capture", "Capture", 15, true}, {"Mic", "Playback", 5, true},
};

}  // namespace

extern "C" {

SND_CTL_PLUGIN_DEFINE_FUNC(brindavel_test) {
  (void)root;
  auto card = std::make_unique<TCard>();
  const std::string without = StringField(conf, "without");
  const std::string mono = StringField(conf, "mono");
  const std::string refuse = StringField(conf, "refuse");
  card->StatePath = StringField(conf, "state");
  for (const TElementPlan& plan : Plan) {
    if (Listed(without, plan.Name)) continue;
    const unsigned channels = Listed(mono, plan.Name) ? 1 : 2;
    const bool refuses = Listed(refuse, plan.Name);
    // The capture element's controls are "Capture Volume", not "Capture Capture Volume".
    const std::string prefix = plan.Name == std::string(plan.Side)
                                   ? std::string(plan.Name)
                                   : std::string(plan.Name) + ' ' + plan.Side;
    card->Controls.push_back(
        {prefix + " Volume", false, channels, refuses, {plan.Volume, plan.Volume}});
    card->Controls.push_back(
        {prefix + " Switch", true, channels, refuses, {plan.On ? 1 : 0, plan.On ? 1 : 0}});
  }
  card->Load();
  card->Save();

  snd_ctl_ext_t& ext = card->Ext;
  ext.version = SND_CTL_EXT_VERSION;
  ext.card_idx = 0;
  std::strncpy(ext.id, "BrindavelTest", sizeof ext.id - 1);
  std::strncpy(ext.driver, "brindavel_test", sizeof ext.driver - 1);
  std::strncpy(ext.name, "Test card", sizeof ext.name - 1);
  std::strncpy(ext.longname, "A test card without hardware", sizeof ext.longname - 1);
  std::strncpy(ext.mixername, "Test mixer", sizeof ext.mixername - 1);
  ext.poll_fd = -1;
  ext.callback = &Callbacks;
  ext.private_data = card.get();
  const int created = snd_ctl_ext_create(&ext, name, mode);
  if (created < 0) return created;
  *handlep = ext.handle;
  card.release();  // alsa-lib owns it now; Close frees it
  return 0;
}

SND_CTL_PLUGIN_SYMBOL(brindavel_test)
}
