#pragma once
// The radar models the settings name (config_t::radar_type) and the radar object serves. The
// settings keep the model as the raw byte the file holds, so a hand-edited file may name a model
// that does not exist: valid() tells the two served ones from the rest.

#include <cstdint>

namespace tvx::config {

enum class radar_model : std::uint8_t { sorvan = 1, dravel = 2 };

constexpr bool valid(radar_model model) {
    return model == radar_model::sorvan || model == radar_model::dravel;
}

} // namespace tvx::config
