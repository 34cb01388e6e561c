// The cluster: a pool for requests (each one transaction under the caller's role and claims)
// and the catalogue of the public schema, read once.
import pg from 'pg';

// Dates, times and numbers stay PostgreSQL's text: every reply is rendered by PostgreSQL itself.
const asText = (value) => value;
for (const oid of [20, 1082, 1083, 1114, 1184, 1700]) pg.types.setTypeParser(oid, asText);

export class Database {
  constructor(port) {
    this.connection = { host: '127.0.0.1', port, user: 'postgres', database: 'postgres' };
    this.pool = new pg.Pool({ ...this.connection, max: 10 });
    this.pool.on('error', (error) => console.error(`stand-in: idle database connection failed: ${error.message}`));
    this.tables = new Map();
    this.functions = new Map();
  }

  async loadCatalogue() {
    const columns = await this.pool.query(`
      select c.table_name, c.column_name, c.udt_name
        from information_schema.columns c
        join information_schema.tables t on t.table_schema = c.table_schema and t.table_name = c.table_name
       where c.table_schema = 'public' and t.table_type = 'BASE TABLE'
       order by c.table_name, c.ordinal_position`);
    for (const row of columns.rows) {
      if (!this.tables.has(row.table_name)) this.tables.set(row.table_name, { columns: [], key: [] });
      this.tables.get(row.table_name).columns.push({ name: row.column_name, type: row.udt_name });
    }
    const keys = await this.pool.query(`
      select cl.relname as table_name, a.attname as column_name
        from pg_index i
        join pg_class cl on cl.oid = i.indrelid
        join pg_namespace n on n.oid = cl.relnamespace
        join lateral unnest(i.indkey) with ordinality as k(attnum, position) on true
        join pg_attribute a on a.attrelid = cl.oid and a.attnum = k.attnum
       where n.nspname = 'public' and i.indisprimary
       order by cl.relname, k.position`);
    for (const row of keys.rows) this.tables.get(row.table_name)?.key.push(row.column_name);
    const functions = await this.pool.query(`
      select p.proname, coalesce(p.proargnames, '{}') as names,
             array(select format_type(t, null) from unnest(p.proargtypes) as t) as types
        from pg_proc p join pg_namespace n on n.oid = p.pronamespace
       where n.nspname = 'public'`);
    for (const row of functions.rows) {
      this.functions.set(row.proname, row.names.map((name, i) => ({ name, type: row.types[i] })));
    }
  }

  table(name) {
    return this.tables.get(name);
  }

  // Runs `work(client)` in one transaction as `role` with `claims` visible to auth.uid().
  async asCaller(role, claims, work) {
    const client = await this.pool.connect();
    try {
      await client.query('begin');
      await client.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(claims)]);
      await client.query(role === 'authenticated' ? 'set local role authenticated' : 'set local role anon');
      const result = await work(client);
      await client.query('commit');
      return result;
    } catch (error) {
      await client.query('rollback').catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  query(text, values) {
    return this.pool.query(text, values);
  }

  async end() {
    await this.pool.end().catch(() => {});
  }
}

export const quoteIdent = (name) => `"${String(name).replaceAll('"', '""')}"`;
