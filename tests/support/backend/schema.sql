-- The backend's tables as the program's sync sees them, for a throwaway test cluster.
-- Requests run as `anon` or `authenticated` with the caller's claims in `request.jwt.claims`,
-- so row-level security below is what answers them.

create role anon nologin;
create role authenticated nologin;

create schema auth;
create table auth.users (
  id uuid primary key default gen_random_uuid(),
  email text not null unique,
  created_at timestamptz not null default now()
);

-- The caller's user id, from the claims the server sets for each request's transaction.
create function auth.uid() returns uuid
  language sql stable
  as $$ select (nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub')::uuid $$;

grant usage on schema auth to anon, authenticated;
grant execute on function auth.uid() to anon, authenticated;

create table public.tasks (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  title text not null,
  notes text,
  estimated_pomodoros integer,
  completed_pomodoros integer not null default 0,
  is_completed boolean not null default false,
  completed_at timestamptz,
  is_pinned boolean not null default false,
  sort_order integer not null default 0,
  parent_id uuid,
  due_date date,
  due_time integer,
  reminder_at timestamptz,
  tags text,
  series_id uuid,
  occurrence_date date,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz
);

create table public.task_series (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  title text not null,
  notes text,
  estimated_pomodoros integer,
  tags text,
  repeat_type text not null,
  repeat_days integer[],
  due_time integer,
  reminder_days_before integer,
  reminder_time integer,
  ends_on date,
  max_count integer,
  ended_at timestamptz,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz
);

create table public.pomodoro_sessions (
  id uuid primary key,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  task_id uuid,
  note text,
  type text not null,
  started_at timestamptz not null,
  ended_at timestamptz,
  duration_minutes integer not null,
  status text not null,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz
);

create table public.session_attributions (
  session_id uuid not null,
  task_id uuid not null,
  user_id uuid not null default auth.uid() references auth.users (id) on delete cascade,
  created_at timestamptz not null,
  updated_at timestamptz not null,
  deleted_at timestamptz,
  primary key (session_id, task_id)
);

create table public.user_profiles (
  user_id uuid primary key default auth.uid() references auth.users (id) on delete cascade,
  nickname text unique,
  country text,
  anonymous_in_leaderboard boolean not null default false,
  nickname_updated_at timestamptz,
  updated_at timestamptz not null
);

-- Each account reaches its own rows only; an upsert over another account's row is refused.
do $$
declare
  t text;
begin
  foreach t in array array['tasks', 'task_series', 'pomodoro_sessions', 'session_attributions', 'user_profiles'] loop
    execute format('alter table public.%I enable row level security', t);
    execute format('create policy own_rows on public.%I to authenticated '
                   'using (user_id = auth.uid()) with check (user_id = auth.uid())', t);
    execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    -- Signed out, a read answers no rows rather than an error (no policy admits anon).
    execute format('grant select on public.%I to anon', t);
  end loop;
end
$$;
grant usage on schema public to anon, authenticated;

-- Test-only state the server keeps in the cluster: fixture rows for the procedures and the
-- calls they received.
create schema standin;
create table standin.rpc_fixtures (
  fn text not null,
  position integer not null,
  row_value jsonb,
  primary key (fn, position)
);
create table standin.rpc_calls (
  seq bigserial primary key,
  fn text not null,
  tz_offset_minutes integer,
  user_id uuid,
  called_at timestamptz not null default clock_timestamp()
);

-- The four leaderboard procedures answer the rows a test stored, unchanged, and record the offset.
create function standin.fixture_rows(fn_name text, tz_offset_minutes integer) returns setof jsonb
  language plpgsql security definer set search_path = pg_catalog, standin
  as $$
  begin
    insert into standin.rpc_calls (fn, tz_offset_minutes, user_id) values (fn_name, tz_offset_minutes, auth.uid());
    return query select f.row_value from standin.rpc_fixtures f where f.fn = fn_name order by f.position;
  end
  $$;
revoke all on function standin.fixture_rows(text, integer) from public;

do $$
declare
  fn text;
begin
  foreach fn in array array['leaderboard_top', 'leaderboard_meta', 'pomodoro_distribution', 'top_countries'] loop
    execute format('create function public.%I(tz_offset_minutes integer) returns setof jsonb '
                   'language sql security definer set search_path = pg_catalog, standin '
                   'as $body$ select standin.fixture_rows(%L, tz_offset_minutes) $body$', fn, fn);
    execute format('revoke all on function public.%I(integer) from public', fn);
    execute format('grant execute on function public.%I(integer) to authenticated', fn);
  end loop;
end
$$;

-- Row changes of the synced tables, announced for the realtime feed: the table, the operation,
-- the new row as PostgreSQL renders it, the old row's key and owner. A row too large for a
-- notification (8000 bytes) is announced by its key, and the server reads it back. An update
-- names its text values longer than 2 KB that it left unchanged: the hosted feed leaves those
-- out of the record (they are stored out of line and not repeated without full replica identity).
create function standin.announce_change() returns trigger
  language plpgsql security definer set search_path = pg_catalog, standin
  as $$
  declare
    old_key jsonb := null;
    new_key jsonb := '{}'::jsonb;
    key_column text;
    message jsonb;
    unchanged_long jsonb := '[]'::jsonb;
  begin
    if tg_op = 'UPDATE' then
      select coalesce(jsonb_agg(n.key), '[]'::jsonb) into unchanged_long
        from jsonb_each(to_jsonb(new)) n
       where jsonb_typeof(n.value) = 'string' and octet_length(n.value #>> '{}') > 2048
         and (to_jsonb(old) -> n.key) = n.value;
    end if;
    if tg_op <> 'INSERT' then
      old_key := '{}'::jsonb;
      foreach key_column in array tg_argv loop
        old_key := old_key || jsonb_build_object(key_column, to_jsonb(old) -> key_column);
      end loop;
    end if;
    if tg_op <> 'DELETE' then
      foreach key_column in array tg_argv loop
        new_key := new_key || jsonb_build_object(key_column, to_jsonb(new) -> key_column);
      end loop;
    end if;
    message := jsonb_build_object(
      'schema', tg_table_schema,
      'table', tg_table_name,
      'type', tg_op,
      'commit_timestamp', to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'),
      'record', case when tg_op = 'DELETE' then null else to_jsonb(new) end,
      'old_record', old_key,
      'unchanged_long', unchanged_long,
      'owner', case when tg_op = 'DELETE' then old.user_id else new.user_id end);
    if octet_length(message::text) > 7900 then
      message := message - 'record' || jsonb_build_object('record_key', new_key);
    end if;
    perform pg_notify('standin_changes', message::text);
    return null;
  end
  $$;

create trigger announce_change after insert or update or delete on public.tasks
  for each row execute function standin.announce_change('id');
create trigger announce_change after insert or update or delete on public.task_series
  for each row execute function standin.announce_change('id');
create trigger announce_change after insert or update or delete on public.pomodoro_sessions
  for each row execute function standin.announce_change('id');
create trigger announce_change after insert or update or delete on public.session_attributions
  for each row execute function standin.announce_change('session_id', 'task_id');
