-- Statistics overlay for the player: "i" toggles a small panel with what is playing and how.
local overlay = mp.create_osd_overlay("ass-events")
local shown = false
local timer = nil

local function value(name, fallback)
    local v = mp.get_property(name)
    if v == nil or v == "" then
        return fallback or "-"
    end
    return v
end

local function render()
    local lines = {
        "{\\fs18\\bord1}" .. value("media-title", "(none)"),
        "时间 " .. value("time-pos", "0") .. " / " .. value("duration", "0") .. " s",
        "音频 " .. value("audio-codec-name") .. "  " .. value("audio-params/samplerate") .. " Hz  " ..
            value("audio-params/channel-count") .. " ch",
        "视频 " .. value("video-codec") .. "  " .. value("width") .. "x" .. value("height") ..
            "  " .. value("estimated-vf-fps") .. " fps",
        "速度 " .. value("speed", "1") .. "  音量 " .. value("volume", "100"),
        "缓存 " .. value("demuxer-cache-duration", "0") .. " s",
    }
    overlay.data = table.concat(lines, "\\N")
    overlay:update()
end

local function toggle()
    shown = not shown
    if shown then
        render()
        timer = mp.add_periodic_timer(1, render)
    else
        if timer then
            timer:kill()
            timer = nil
        end
        overlay:remove()
    end
end

mp.add_key_binding("i", "display-stats-toggle", toggle)
mp.register_script_message("display-stats-toggle", toggle)
